/*
 * Drives the compact search page: browsing genre cards while the query is blank, and searching the
 * catalogue otherwise. The query task, restarted by edits, a new library and coming on screen,
 * waits for the debounce; retry goes at once. Both end in runSearch, which drops outdated outcomes
 * and stores the rest. pageState derives the one state to show from the connection, the query, the
 * load state and the result, so code that changes one of these emits pageStateChanged.
 */
#include "SearchViewModel.h"

#include "ArtistCardValue.h"
#include "CatalogRepository.h"
#include "Clock.h"
#include "MusicLibrary.h"
#include "SearchOutcome.h"
#include "SongCardListModel.h"
#include "WatchedObject.h"

namespace tunora {

namespace {

// `kind` tells whether a row holds a `song` or an `artist` key. The song itself travels along as
// `record`, beside its card value.
QVariantMap songRow(const QString &id, const Song &song)
{
    return {{QStringLiteral("kind"), QStringLiteral("song")},
            {QStringLiteral("id"), id},
            {QStringLiteral("song"), SongCardListModel::cardValue(song)},
            {QStringLiteral("record"), QVariant::fromValue(song)}};
}

QVariantMap artistRow(const QString &id, const Artist &artist)
{
    return {{QStringLiteral("kind"), QStringLiteral("artist")},
            {QStringLiteral("id"), id},
            {QStringLiteral("artist"), artistCardValue(artist)}};
}

QVariantMap suggestionValue(const SearchSuggestion &suggestion)
{
    return {{QStringLiteral("id"), suggestion.id},
            {QStringLiteral("label"), suggestion.label},
            {QStringLiteral("kindLabel"), suggestion.kindLabel()}};
}

} // namespace

// The correction is left out and doesn't count towards the limit: suggestions a, b, c with b as
// the correction give a and c, as far as the limit allows.
QList<SearchSuggestion> SearchViewModel::visibleSuggestions(const SearchCatalog &result)
{
    QList<SearchSuggestion> visible;
    for (const SearchSuggestion &suggestion : result.suggestions) {
        if (visible.size() == suggestionLimit)
            break;
        if (result.correction && result.correction->id == suggestion.id)
            continue;
        visible.append(suggestion);
    }
    return visible;
}

bool SearchViewModel::isBlank(const QString &query)
{
    return LocalizedText::trimmedWhitespace(query).isEmpty();
}

SearchViewModel::SearchViewModel(QObject *parent)
    : QObject(parent), m_clock(&SteadyClock::instance()), m_text(std::make_unique<LocalizedText>())
{
    connect(&m_search, &PageLoad::isLoadingChanged, this, &SearchViewModel::isSearchingChanged);
    connect(&m_search, &PageLoad::errorMessageChanged, this, &SearchViewModel::errorMessageChanged);
    // pageState reads both the loading flag and the error, so each change of them is passed on a
    // second time.
    connect(&m_search, &PageLoad::isLoadingChanged, this, &SearchViewModel::pageStateChanged);
    connect(&m_search, &PageLoad::errorMessageChanged, this, &SearchViewModel::pageStateChanged);
}

SearchViewModel::~SearchViewModel()
{
    // A retry runs detached and isn't held by a task member; this token is what asks it to stop.
    m_lifetime.request_stop();
}

QObject *SearchViewModel::library() const
{
    return m_library;
}

void SearchViewModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    if (m_library) {
        connect(m_library, &MusicLibrary::homeCatalogChanged, this, &SearchViewModel::updateGenreCards);
        // With a blank query and no genre cards, the store's load state decides between
        // BrowseLoading and BrowseEmpty.
        connect(m_library, &MusicLibrary::stateChanged, this, &SearchViewModel::pageStateChanged);
    }
    updateGenreCards();
    Q_EMIT libraryChanged();
    Q_EMIT pageStateChanged();
    // The text in the field has to be asked of the new store too.
    if (m_isOnScreen)
        startQueryTask();
}

void SearchViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (!m_isOnScreen) {
        m_queryTask.cancel();
        m_homeTask.cancel();
        return;
    }
    startQueryTask();
    if (m_library) {
        // The store returns at once unless its home catalogue was never asked for.
        m_homeTask.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
            if (library)
                co_await library->loadHome(false, stop);
        });
    }
}

// Searches are neither stopped nor started here; the connection only changes which state the page
// shows.
void SearchViewModel::setIsOnline(bool online)
{
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    Q_EMIT pageStateChanged();
}

void SearchViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // The page turns to Searching with the edit itself, before the debounce is over, because the
    // answered query no longer equals the text.
    Q_EMIT pageStateChanged();
    if (m_isOnScreen)
        startQueryTask();
}

// Both the rows and the test for an empty result depend on the tab, so both signals follow.
void SearchViewModel::setSelectedTab(ResultTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
    Q_EMIT rowsChanged();
    Q_EMIT pageStateChanged();
}

// Text that is no tab label leaves the selection alone.
void SearchViewModel::setSelectedTabText(const QString &text)
{
    if (const auto tab = resultTabFromRawValue(text))
        setSelectedTab(*tab);
}

// The top tab keeps songs and artists mixed in the order of the hits and skips a hit that is
// neither. The other two tabs list their own part of the answer.
QVariantList SearchViewModel::rows() const
{
    QVariantList rows;
    switch (m_selectedTab) {
    case ResultTab::top:
        for (const CatalogSearchHit &hit : m_result.topResults) {
            if (const Song *song = hit.song())
                rows.append(songRow(hit.identity(), *song));
            else if (const Artist *artist = hit.artist())
                rows.append(artistRow(hit.identity(), *artist));
        }
        break;
    case ResultTab::artists:
        for (const Artist &artist : m_result.artists)
            rows.append(artistRow(artist.id, artist));
        break;
    case ResultTab::songs:
        for (const Song &song : m_result.songs)
            rows.append(songRow(song.id, song));
        break;
    }
    return rows;
}

QVariantMap SearchViewModel::correction() const
{
    return m_result.correction ? suggestionValue(*m_result.correction) : QVariantMap();
}

QVariantList SearchViewModel::visibleSuggestionValues() const
{
    QVariantList values;
    for (const SearchSuggestion &suggestion : visibleSuggestions(m_result))
        values.append(suggestionValue(suggestion));
    return values;
}

QVariantList SearchViewModel::genreCardValues() const
{
    QVariantList values;
    for (const GenreCardModel &card : m_genreCards)
        values.append(QVariantMap{{QStringLiteral("name"), card.name}, {QStringLiteral("identity"), card.identity()}});
    return values;
}

// The order of the checks is the rule: offline hides everything else, a blank query browses, a
// pending answer hides an old error, and the result is looked at last.
SearchViewModel::PageState SearchViewModel::pageState() const
{
    if (!m_isOnline)
        return PageState::Offline;
    if (isBlank(m_query)) {
        if (!m_genreCards.isEmpty())
            return PageState::Browse;
        // Without a library the status counts as Idle, which shows as BrowseLoading.
        const auto status = m_library ? m_library->state().status() : LoadState::Status::Idle;
        return status == LoadState::Status::Idle || status == LoadState::Status::Loading ? PageState::BrowseLoading
                                                                                          : PageState::BrowseEmpty;
    }
    // The second test covers the debounce, when no search is loading yet: after an answer for
    // "go", typing "gos" already counts as searching.
    if (m_search.isLoading() || m_answeredQuery != trimmedQuery())
        return PageState::Searching;
    if (m_search.hasError())
        return PageState::Failed;
    // Emptiness is judged per tab: 5 songs and 0 artists give Results on the songs tab and
    // NoResults on the artists tab.
    const bool empty = m_selectedTab == ResultTab::top       ? m_result.topResults.isEmpty()
                       : m_selectedTab == ResultTab::artists ? m_result.artists.isEmpty()
                                                             : m_result.songs.isEmpty();
    return empty ? PageState::NoResults : PageState::Results;
}

void SearchViewModel::setClock(Clock *clock)
{
    m_clock = clock ? clock : &SteadyClock::instance();
}

// The locale decides the folding and sorting of the genre cards, so they are built again.
void SearchViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
    updateGenreCards();
}

// Searches at once, without the debounce. Empty text or a missing library makes it do nothing.
void SearchViewModel::retry()
{
    const QString text = trimmedQuery();
    if (text.isEmpty() || !m_library)
        return;
    const PageLoad::Stamp stamp = m_search.begin();
    // Bound to the lifetime token and not to the query task, so leaving the screen doesn't stop
    // it.
    startDetached([self = QPointer(this), text, stamp, repository = m_library->repository()](std::stop_token stop) {
        return runSearch(self, text, stamp, repository, stop);
    }, m_lifetime.get_token());
}

void SearchViewModel::startQueryTask()
{
    m_queryTask.start([self = QPointer(this)](std::stop_token stop) -> QCoro::Task<> {
        if (self->trimmedQuery().isEmpty()) {
            // Outdates a search still under way, also a retry, which a restart of the query task
            // doesn't cancel.
            self->m_search.supersede();
            self->setResult(SearchCatalog{});
            self->m_search.setErrorMessage(std::nullopt);
            self->m_search.setIsLoading(false);
            // An empty string, not nullopt: the empty query counts as answered.
            self->setAnsweredQuery(QString());
            co_return;
        }
        co_await self->m_clock->sleep(debounce, stop);
        // The view model or its library may have gone during the wait.
        if (!self || !self->m_library)
            co_return;
        const QString text = self->trimmedQuery();
        // Named before the co_await: g++ 12 destroys a temporary of a co_await's operands twice.
        const std::shared_ptr<CatalogRepository> repository = self->m_library->repository();
        // Begun after the wait, so the loading flag covers the search alone; until then pageState
        // relies on the answered query.
        const PageLoad::Stamp stamp = self->m_search.begin();
        co_await runSearch(self, text, stamp, repository, stop);
    });
}

// One search for `text`, shared by the query task and the retry.
QCoro::Task<> SearchViewModel::runSearch(QPointer<SearchViewModel> self, QString text, PageLoad::Stamp stamp,
                                         std::shared_ptr<CatalogRepository> repository, std::stop_token stop)
{
    std::optional<SearchOutcome> outcome = co_await SearchOutcome::of(repository, text, stop);
    if (!self || stop.stop_requested() || !outcome)
        co_return;
    // An answer or failure for a text no longer in the field, or of a search a newer one
    // superseded, is dropped.
    if (self->trimmedQuery() != text || !self->m_search.isCurrent(stamp))
        co_return;
    // A failure keeps the earlier result and tab. A new answer always opens on the top tab.
    if (!outcome->failure) {
        self->setResult(std::move(outcome->answer));
        self->setSelectedTab(ResultTab::top);
    }
    // Set after a failure too; otherwise pageState would stay at Searching and not reach Failed.
    self->setAnsweredQuery(text);
    if (outcome->failure)
        self->m_search.fail(stamp, MusicLibrary::userFacingMessage(outcome->failure));
    else
        self->m_search.succeed(stamp);
}

// The rows and the page state are both read from the result, so their signals go out with it,
// without a comparison with the old one.
void SearchViewModel::setResult(SearchCatalog result)
{
    m_result = std::move(result);
    Q_EMIT resultChanged();
    Q_EMIT rowsChanged();
    Q_EMIT pageStateChanged();
}

// No value means nothing was answered yet, which differs from an answered empty query, so the
// first empty answer still emits.
void SearchViewModel::setAnsweredQuery(const std::optional<QString> &query)
{
    if (query == m_answeredQuery)
        return;
    m_answeredQuery = query;
    Q_EMIT pageStateChanged();
}

// A home catalogue that changes without changing its genres leaves the grid alone. Without a
// library the cards are cleared.
void SearchViewModel::updateGenreCards()
{
    QList<GenreCardModel> cards =
        m_library ? GenreCardModel::genreCards(m_library->homeCatalog(), *m_text) : QList<GenreCardModel>();
    if (cards == m_genreCards)
        return;
    m_genreCards = std::move(cards);
    Q_EMIT genreCardsChanged();
    Q_EMIT pageStateChanged();
}

} // namespace tunora

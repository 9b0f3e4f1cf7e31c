/*
 * Turns what is typed on the desktop search page into a delayed catalogue search and keeps the
 * last answer for the page's sections. Edits, a new library, a repeated search and coming on
 * screen meet in startSearch, which answers an empty query at once or starts a run that waits,
 * asks the repository and ends in finish or fail. Both pass on the stamp of their run, so m_state
 * can tell whether the outcome still counts. Section flags are computed on demand from the filter,
 * the answer and the matching genres, so a change to one of these has to emit sectionsChanged.
 */
#include "MacSearchViewModel.h"

#include "ArtistCardValue.h"
#include "CatalogRepository.h"
#include "Clock.h"
#include "MusicLibrary.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "RandomSource.h"
#include "SearchOutcome.h"
#include "WatchedObject.h"

namespace tunora {

MacSearchViewModel::MacSearchViewModel(QObject *parent)
    : QObject(parent),
      m_clock(&SteadyClock::instance()),
      m_random(&SystemRandomSource::instance()),
      m_text(std::make_unique<LocalizedText>())
{
    connect(&m_state, &PageLoad::isOnScreenChanged, this, &MacSearchViewModel::isOnScreenChanged);
    // Coming back searches again.
    m_state.setWork([this] { startSearch(true); }, [this] {
        m_search.cancel();
        // With the key gone, a later startSearch can't take the stopped run for one still under
        // way.
        m_searchKey.reset();
    });
    connect(&m_state, &PageLoad::isLoadingChanged, this, &MacSearchViewModel::isSearchingChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &MacSearchViewModel::errorMessageChanged);
    // showsSearching is derived from the loading flag, the query and the answered query, so
    // changes of these are passed on as its own signal. An answer equal to the last one emits no
    // resultsChanged; setSearchCatalog covers that case.
    for (auto signal : {&MacSearchViewModel::isSearchingChanged, &MacSearchViewModel::queryChanged,
                        &MacSearchViewModel::resultsChanged})
        connect(this, signal, this, &MacSearchViewModel::showsSearchingChanged);
}

MacSearchViewModel::~MacSearchViewModel() = default;

// With the songs filter, counts of 5 songs, 2 artists and 0 genres show the songs alone; the top
// result needs the filter `all`. With 0 songs, 2 artists and 0 genres the same filter leaves each
// flag false, noResults included.
MacSearchViewModel::Sections MacSearchViewModel::sections(SearchFilter filter, qsizetype songCount,
                                                          qsizetype artistCount, qsizetype genreCount)
{
    const bool all = filter == SearchFilter::all;
    Sections shown;
    shown.matchingGenres = (all || filter == SearchFilter::genres) && genreCount > 0;
    shown.topResult = all && songCount > 0;
    shown.songs = (all || filter == SearchFilter::songs) && songCount > 0;
    shown.artists = (all || filter == SearchFilter::artists) && artistCount > 0;
    // Whatever the filter: a filter that hides what was found shows nothing at all.
    shown.noResults = songCount == 0 && artistCount == 0 && genreCount == 0;
    return shown;
}

// A genre is listed once even if both its texts match. "kigali" finds Hip Hop & Drill and then
// Kompa & Zouk, both through their subtitles. An empty query gives no genres, so it adds nothing
// to the count that decides noResults.
QList<RwandanGenre> MacSearchViewModel::matchingGenres(const QString &trimmedQuery, const LocalizedText &text)
{
    if (trimmedQuery.isEmpty())
        return {};
    LocalizedText::Matcher matcher = text.matcher(trimmedQuery);
    QList<RwandanGenre> matching;
    for (const RwandanGenre &genre : RwandanGenre::curated()) {
        if (matcher.matches(genre.name) || matcher.matches(genre.subtitle))
            matching.append(genre);
    }
    return matching;
}

QStringList MacSearchViewModel::popularSearches()
{
    // Performers of the demo catalogue, so that every chip finds something.
    return {
        QStringLiteral("Kaze Umuhire"), QStringLiteral("Teta Ineza"),   QStringLiteral("Mani Keza"),
        QStringLiteral("Amahoro Voices"), QStringLiteral("DJ Rubavu"),  QStringLiteral("Gakondo"),
        QStringLiteral("Sano Ndoli"),   QStringLiteral("Lulu Kamikazi"), QStringLiteral("Yvan Shema"),
        QStringLiteral("Ikirezi Mutesi"),
    };
}

QObject *MacSearchViewModel::library() const
{
    return m_library;
}

// The trending list is refilled before libraryChanged, so listeners already find the new store's
// songs, or an empty list without a store. The query hasn't changed here, hence the forced search:
// the key comparison would otherwise skip it.
void MacSearchViewModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    if (m_library)
        connect(m_library, &MusicLibrary::homeCatalogChanged, this, &MacSearchViewModel::updateTrending);
    updateTrending();
    Q_EMIT libraryChanged();
    if (m_state.isOnScreen())
        startSearch(true);
}

QObject *MacSearchViewModel::player() const
{
    return m_player;
}

// The playing id can change with the current entry or with play and pause, so both signals lead to
// playingSongChanged. The emit at the end covers the swap of the player itself.
void MacSearchViewModel::setPlayer(QObject *player)
{
    if (!rewatch(this, m_player, player))
        return;
    if (m_player) {
        connect(m_player, &PlayerController::currentChanged, this, &MacSearchViewModel::playingSongChanged);
        connect(m_player, &PlayerController::isPlayingChanged, this, &MacSearchViewModel::playingSongChanged);
    }
    Q_EMIT playerChanged();
    Q_EMIT playingSongChanged();
}

// Off screen the text is just stored; the search for it runs when the page comes on screen.
void MacSearchViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // The matching genres follow the text at once, while songs and artists stay those of the last
    // answer until the new one comes.
    Q_EMIT sectionsChanged();
    if (m_state.isOnScreen())
        startSearch(false);
}

// Goes through the same debounce as an edit; the forced start only skips the comparison with the
// last key.
void MacSearchViewModel::searchAgain()
{
    if (m_state.isOnScreen())
        startSearch(true);
}

QString MacSearchViewModel::trimmedQuery() const
{
    return LocalizedText::trimmedWhitespaceAndNewlines(m_query);
}

// Filtering works on the answer already held, so no search starts.
void MacSearchViewModel::setSelectedFilter(SearchFilter filter)
{
    if (filter == m_selectedFilter)
        return;
    m_selectedFilter = filter;
    Q_EMIT selectedFilterChanged();
    Q_EMIT sectionsChanged();
}

// Text that is no raw value leaves the filter as it is.
void MacSearchViewModel::setSelectedFilterText(const QString &text)
{
    if (const auto filter = searchFilterFromRawValue(text))
        setSelectedFilter(*filter);
}

QVariantMap MacSearchViewModel::topSong() const
{
    // Every key is there, also without a song: the card may read it once more as it goes.
    const Song song = m_searchCatalog.songs.value(0);
    QVariantMap value = SongCardListModel::cardValue(song);
    // The genre is optional in the song; a missing one becomes an empty string so that the key
    // still exists.
    value.insert(QStringLiteral("primaryGenre"), song.primaryGenre.value_or(QString()));
    return value;
}

QVariantList MacSearchViewModel::artists() const
{
    QVariantList values;
    values.reserve(m_searchCatalog.artists.size());
    for (const Artist &artist : m_searchCatalog.artists)
        values.append(artistCardValue(artist));
    return values;
}

QList<RwandanGenre> MacSearchViewModel::matchingGenres() const
{
    return matchingGenres(trimmedQuery(), *m_text);
}

QVariantList MacSearchViewModel::matchingGenreValues() const
{
    QVariantList values;
    for (const RwandanGenre &genre : matchingGenres())
        values.append(genre.value());
    return values;
}

// Nothing is cached: each of the shows getters comes through here and matches the genres again.
MacSearchViewModel::Sections MacSearchViewModel::sections() const
{
    return sections(m_selectedFilter, m_searchCatalog.songs.size(), m_searchCatalog.artists.size(),
                    matchingGenres().size());
}

QVariantList MacSearchViewModel::curatedGenreValues()
{
    QVariantList values;
    for (const RwandanGenre &genre : RwandanGenre::curated())
        values.append(genre.value());
    return values;
}

QString MacSearchViewModel::playingSongID() const
{
    return m_player ? m_player->playingSongID() : QString();
}

// Null brings back the shared steady clock, so m_clock always points somewhere. The clock isn't
// owned and has to outlive its use here.
void MacSearchViewModel::setClock(Clock *clock)
{
    m_clock = clock ? clock : &SteadyClock::instance();
}

void MacSearchViewModel::setRandomSource(RandomSource *random)
{
    m_random = random ? random : &SystemRandomSource::instance();
}

// The locale decides which genres match, so the sections may change although query and answer
// don't.
void MacSearchViewModel::setLocale(const QLocale &locale)
{
    m_text = std::make_unique<LocalizedText>(locale);
    Q_EMIT sectionsChanged();
}

// Looks in the answer first and in the trending list only if the id isn't there. An unknown id, or
// no player, leaves playback alone.
void MacSearchViewModel::playSong(const QString &songID)
{
    if (!m_player)
        return;
    const auto play = [&](const QList<Song> &songs) {
        for (const Song &song : songs) {
            if (song.id == songID) {
                m_player->play(PlaybackQueueEntry{m_random->uuid(), song, std::nullopt, QStringLiteral("catalog")});
                return true;
            }
        }
        return false;
    };
    if (!play(m_searchCatalog.songs))
        play(m_trending.songs());
}

void MacSearchViewModel::startSearch(bool again)
{
    const QString key = trimmedQuery();
    // An edit of the spaces at either end keeps the run going; coming on screen always searches.
    if (!again && m_searchKey == key)
        return;
    // Recorded before the wait, so edits during the debounce are compared with the pending text:
    // "Teta" to "Teta " keeps the run, "Teta I" replaces it.
    m_searchKey = key;
    // An empty query answers at once, without a search to show.
    if (key.isEmpty()) {
        m_search.cancel();
        // The fresh stamp outdates earlier runs and is the one that lets finish past its own
        // check.
        finish(m_state.supersede(), key, SearchCatalog{});
        return;
    }
    // The stamp of this run: an answer that comes back under an older one is dropped.
    const PageLoad::Stamp stamp = m_state.begin();
    // The view model may be destroyed while the coroutine is suspended, so the guarded pointer is
    // checked again after each wait.
    m_search.start([self = QPointer(this), stamp](std::stop_token stop) -> QCoro::Task<> {
        co_await self->m_clock->sleep(debounce, stop);
        if (!self || !self->m_library)
            co_return;
        // The shared pointer keeps the repository alive through the search even if the library
        // goes away meanwhile.
        const std::shared_ptr<CatalogRepository> repository = self->m_library->repository();
        const QString text = self->trimmedQuery();
        std::optional<SearchOutcome> outcome = co_await SearchOutcome::of(repository, text, stop);
        if (!self || stop.stop_requested() || !outcome)
            co_return;
        if (outcome->failure)
            self->fail(stamp, MusicLibrary::userFacingMessage(outcome->failure));
        else
            self->finish(stamp, text, std::move(outcome->answer));
    });
}

// The order matters: the answered query is set before the catalogue, because the signals sent from
// setSearchCatalog make readers compare it with the text in the field. Loading ends once the
// results are in place.
void MacSearchViewModel::finish(PageLoad::Stamp stamp, const QString &query, SearchCatalog answer)
{
    if (!m_state.isCurrent(stamp))
        return;
    m_answeredQuery = query;
    setSearchCatalog(std::move(answer));
    m_state.succeed(stamp);
    m_state.setErrorMessage(std::nullopt);
}

// m_answeredQuery isn't touched either, so trying a failed new text again shows the searching
// state and not the older answer.
void MacSearchViewModel::fail(PageLoad::Stamp stamp, const QString &message)
{
    // The answer before stays, hidden behind the message.
    m_state.fail(stamp, message);
}

void MacSearchViewModel::setSearchCatalog(SearchCatalog catalog)
{
    // The same songs and artists again (a search again on coming back) leave the cards as they
    // are, and the page where it was.
    const bool same = catalog.songs == m_searchCatalog.songs && catalog.artists == m_searchCatalog.artists;
    // Stored after the comparison, which needs the old value, and also when `same` is true, since
    // it looks at songs and artists alone.
    m_searchCatalog = std::move(catalog);
    if (same) {
        // The answered query may have changed although the results didn't, and no resultsChanged
        // will pass that on.
        Q_EMIT showsSearchingChanged();
        return;
    }
    // The list model is filled before the signals, so their handlers find it in step with the
    // catalogue.
    m_songs.setSongs(m_searchCatalog.songs);
    Q_EMIT resultsChanged();
    Q_EMIT sectionsChanged();
}

// Fewer than six trending songs are taken as they are: four give four. Without a library or a home
// catalogue the list is cleared.
void MacSearchViewModel::updateTrending()
{
    QList<Song> trending;
    if (m_library && m_library->homeCatalog())
        trending = m_library->homeCatalog()->trending.mid(0, trendingLimit);
    m_trending.setSongs(std::move(trending));
}

} // namespace tunora

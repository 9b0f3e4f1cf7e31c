/*
 * Turns the values of a MusicLibrary and a PlayerController into plain lists and song models for
 * the page, and starts and cancels the loads that fill the library. Data flows one way: the
 * library's change signals run the rebuild methods, which put new values in place and then notify.
 * The setters drive the automatic loads, which start only while the page is on screen. The library
 * and the player are held by QPointer and may be null, in which case the lists built from them
 * come out empty.
 */
#include "MacHomeViewModel.h"

#include "Clock.h"
#include "HomeCatalog.h"
#include "MusicLibrary.h"
#include "PictureAddress.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "PublicSite.h"
#include "RemoteImageUrls.h"
#include "WatchedObject.h"

#include <QDesktopServices>
#include <QUuid>

#include <vector>

namespace tunora {

namespace {

// Gives an absent text as an empty string, so the page reads a string in both cases and never an
// undefined value.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QString());
}

// Extends the song's ordinary card value with the chart fields. A row without a rank gets 0, which
// cannot clash with a real rank because those start at 1.
QVariantMap chartRowValue(const ChartRow &row)
{
    QVariantMap value = SongCardListModel::cardValue(row.song);
    value.insert(QStringLiteral("rank"), row.rank ? *row.rank : 0);
    value.insert(QStringLiteral("trendUp"), row.trendUp);
    value.insert(QStringLiteral("trendDelta"), row.trendDelta);
    value.insert(QStringLiteral("durationText"), row.song.formattedDuration());
    return value;
}

QVariantList chartValues(const QList<ChartRow> &rows)
{
    QVariantList values;
    for (const ChartRow &row : rows)
        values.append(chartRowValue(row));
    return values;
}

// Rows for the two unranked columns. Their trend is a fixed filler of up 1, and the missing rank
// is what chartRowValue turns into 0.
QList<ChartRow> plainRows(const QList<Song> &songs)
{
    QList<ChartRow> rows;
    for (const Song &song : songs)
        rows.append(ChartRow{song, std::nullopt, true, 1});
    return rows;
}

template<typename T>
QList<T> firstOf(const QList<T> &list, qsizetype count)
{
    // QList::first requires a count within the list, so a list shorter than the limit is taken
    // whole: a count of 12 on 7 songs gives 7.
    return list.first(std::min(count, list.size()));
}

// Swaps in a rebuilt list and emits the given signal only when the content differs, so a rebuild
// that yields equal values does not make the page build its items again.
void replace(QVariantList &held, QVariantList fresh, void (MacHomeViewModel::*changed)(), MacHomeViewModel *model)
{
    if (held == fresh)
        return;
    // The member is assigned before the signal goes out, because handlers read the new list
    // through the getter during the emit.
    held = std::move(fresh);
    Q_EMIT(model->*changed)();
}

} // namespace

ChartColumns ChartColumns::make(const QList<Song> &trending, const QList<Song> &newReleases,
                                const QList<Song> &recentlyPlayed)
{
    ChartColumns columns;
    const QList<Song> ranked = firstOf(trending, rowLimit);
    // Positions count from 0 and ranks from 1. Position 2, for example, gives rank 3 with an
    // upward trend of 4; the trend comes from the position alone, not from any play data.
    for (qsizetype position = 0; position < ranked.size(); ++position) {
        columns.topSingles.append(ChartRow{ranked.at(position), int(position) + 1, position % 2 == 0,
                                           position < 2 ? 1 : 4});
    }
    columns.newSingles = plainRows(firstOf(newReleases, rowLimit));
    // With 8 trending songs the fallback shows the fourth to the eighth. With five or fewer it
    // holds the same songs as the first column, in the same order.
    columns.recentlyListened = plainRows(recentlyPlayed.isEmpty() ? trending.last(std::min(rowLimit, trending.size()))
                                                                  : firstOf(recentlyPlayed, rowLimit));
    return columns;
}

// Walks the same first newReleasesLimit songs that rebuildHomeCatalog puts on the cards, so both
// must keep using that limit. Songs without a cover are skipped, which means the result can hold
// anywhere from none to two addresses per song.
QList<QUrl> MacHomeViewModel::releaseCoverAddresses(const HomeCatalog &catalog)
{
    QList<QUrl> addresses;
    for (const Song &song : firstOf(catalog.newReleases, newReleasesLimit)) {
        if (!song.coverURL || song.coverURL->isEmpty())
            continue;
        const QUrl sized = RemoteImageUrls::sizedImageURL(*song.coverURL, releaseCoverPixels);
        addresses.append(sized);
        // Outside the image service the blurred copy is the picture itself.
        if (const std::optional<QUrl> blurred = RemoteImageUrls::blurredImageURL(*song.coverURL);
            blurred && *blurred != sized)
            addresses.append(*blurred);
    }
    return addresses;
}

// The time source and the clock are set in the initializer list because startMinuteTicks reads
// m_clock at once. With no library yet, nothing is loaded here.
MacHomeViewModel::MacHomeViewModel(QObject *parent)
    : QObject(parent), m_now([] { return QDateTime::currentDateTimeUtc(); }), m_clock(&SteadyClock::instance())
{
    startMinuteTicks();
}

MacHomeViewModel::~MacHomeViewModel() = default;

QObject *MacHomeViewModel::library() const
{
    return m_library;
}

// Moves the page to another library, or to none. The order matters: the old library's tasks are
// cancelled first, then the new signals are connected, then every list is rebuilt so that nothing
// of the old library stays visible.
void MacHomeViewModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    // These tasks captured the previous library, so they are stopped before anything is started
    // for the new one.
    m_load.cancel();
    m_refresh.cancel();
    m_user.cancel();
    for (BoundTask &retry : m_retries)
        retry.cancel();
    if (m_library) {
        const auto sections = [this] { Q_EMIT sectionsChanged(); };
        connect(m_library, &MusicLibrary::homeCatalogChanged, this, &MacHomeViewModel::rebuildHomeCatalog);
        connect(m_library, &MusicLibrary::stationsChanged, this, &MacHomeViewModel::rebuildStations);
        connect(m_library, &MusicLibrary::eventsChanged, this, &MacHomeViewModel::rebuildEvents);
        connect(m_library, &MusicLibrary::newsChanged, this, &MacHomeViewModel::rebuildNews);
        connect(m_library, &MusicLibrary::recommendedCatalogChanged, this, &MacHomeViewModel::rebuildForYou);
        // A state change leaves the lists as they are and affects only what sectionState,
        // failureMessage and loadRunning answer, so it needs the signal but no rebuild.
        for (auto signal : {&MusicLibrary::stateChanged, &MusicLibrary::stationsStateChanged,
                            &MusicLibrary::eventsStateChanged, &MusicLibrary::newsStateChanged})
            connect(m_library, signal, this, sections);
    }
    Q_EMIT libraryChanged();
    // The library may already hold data that it will not announce again, so the lists are filled
    // now instead of waiting for its signals.
    rebuildHomeCatalog();
    rebuildForYou();
    rebuildStations();
    rebuildEvents();
    rebuildNews();
    Q_EMIT sectionsChanged();
    // Off screen the loads wait: setIsOnScreen starts them when the page appears.
    if (m_isOnScreen) {
        loadSections(false);
        startUserTask();
    }
}

QObject *MacHomeViewModel::player() const
{
    return m_player;
}

// The charts are rebuilt along with the playing state because the third column comes from the
// player's recently played songs, or from trending when there is no player.
void MacHomeViewModel::setPlayer(QObject *player)
{
    if (!rewatch(this, m_player, player))
        return;
    if (m_player) {
        connect(m_player, &PlayerController::currentChanged, this, &MacHomeViewModel::playingChanged);
        connect(m_player, &PlayerController::isPlayingChanged, this, &MacHomeViewModel::playingChanged);
        connect(m_player, &PlayerController::recentlyPlayedChanged, this, &MacHomeViewModel::rebuildCharts);
    }
    Q_EMIT playerChanged();
    Q_EMIT playingChanged();
    rebuildCharts();
}

void MacHomeViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    // The flag changes before the loads start and before the signals go out, so handlers that ask
    // isOnScreen see the new value. The minute ticks are not tied to it and go on while the page
    // is hidden.
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen) {
        loadSections(false);
        startUserTask();
    } else {
        // A stopped load leaves its section loaded or idle, never failed.
        m_load.cancel();
        m_refresh.cancel();
        m_user.cancel();
        for (BoundTask &retry : m_retries)
            retry.cancel();
    }
    Q_EMIT sectionsChanged();
}

// Going offline stops nothing. Only the change back to online has an effect, and then only for
// sections whose last load failed.
void MacHomeViewModel::setIsOnline(bool online)
{
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged();
    if (m_isOnline)
        reloadFailedSections();
}

void MacHomeViewModel::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    // Before this page loads for the new user, so the store's forgetting cannot drop that load.
    if (m_library)
        m_library->setCurrentUser(userId);
    Q_EMIT userIdChanged();
    // showsForYou depends on the user id as well as on the songs, so it can change here before any
    // recommendation has been loaded or cleared.
    Q_EMIT forYouChanged();
    if (m_isOnScreen)
        startUserTask();
}

void MacHomeViewModel::setWebAPIURL(const QUrl &url)
{
    if (url == m_webAPIURL)
        return;
    m_webAPIURL = url;
    Q_EMIT webAPIURLChanged();
}

// The function is called at once when a library is set, and again on later rebuilds of the news,
// so it must not be empty.
void MacHomeViewModel::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    rebuildNews();
}

// The clock is held as a plain pointer and is not owned: it must not be null and must outlive its
// use by the tick loop. The loop keeps its own copy of the pointer, so changing m_clock alone
// would not reach it and the loop is started anew.
void MacHomeViewModel::setClock(Clock *clock)
{
    m_clock = clock;
    startMinuteTicks();
}

void MacHomeViewModel::startMinuteTicks()
{
    // Relative times ("5 minutes ago") move on while the page lives; a minute is their finest step.
    m_minuteTicks.start([self = QPointer(this), clock = m_clock](std::stop_token stop) -> QCoro::Task<> {
        for (;;) {
            co_await clock->sleep(std::chrono::minutes(1), stop);
            // The page can be destroyed during the sleep, so the guarded pointer is checked after
            // each wake-up before it is used.
            if (!self)
                co_return;
            self->rebuildNews();
        }
    });
}

void MacHomeViewModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    rebuildEvents();
    rebuildNews();
}

// True also before a load has started and when there is no library. To learn whether a load is
// actually under way, use loadRunning.
bool MacHomeViewModel::isHomeCatalogLoading() const
{
    return sectionState(Section::HomeCatalog) == SectionState::Placeholder;
}

bool MacHomeViewModel::isStationsLoading() const
{
    return sectionState(Section::Stations) == SectionState::Placeholder;
}

bool MacHomeViewModel::isEventsLoading() const
{
    return sectionState(Section::Events) == SectionState::Placeholder;
}

bool MacHomeViewModel::isNewsLoading() const
{
    return sectionState(Section::News) == SectionState::Placeholder;
}

namespace {

// What a section with or without data shows for its store state.
MacHomeViewModel::SectionState stateFor(bool hasData, const LoadState &load)
{
    using State = MacHomeViewModel::SectionState;
    // Data wins over the load state, so a refresh that is running or has failed leaves the
    // existing content on screen. The states below matter only while there is nothing to show.
    if (hasData)
        return State::Content;
    switch (load.status()) {
    case LoadState::Status::Idle:
    case LoadState::Status::Loading:
        return State::Placeholder;
    case LoadState::Status::Failed:
        return State::Failed;
    case LoadState::Status::Loaded:
        break;
    }
    return State::Empty;
}

} // namespace

MacHomeViewModel::SectionState MacHomeViewModel::sectionState(Section section) const
{
    if (!m_library)
        return SectionState::Placeholder;
    switch (section) {
    case Section::HomeCatalog:
        // The catalog counts as data as soon as it exists, even if its lists are empty, whereas
        // the other sections need at least one entry.
        return stateFor(m_library->homeCatalog().has_value(), m_library->state());
    case Section::Stations:
        return stateFor(!m_library->stations().isEmpty(), m_library->stationsState());
    case Section::Events:
        return stateFor(!m_library->events().isEmpty(), m_library->eventsState());
    case Section::News:
        return stateFor(!m_library->news().isEmpty(), m_library->newsState());
    }
    return SectionState::Placeholder;
}

namespace {

// Reads the raw load state without regard to data. loadRunning and reloadFailedSections rely on
// that, since a section showing older content can still be loading or have failed.
LoadState loadStateOf(const MusicLibrary &library, MacHomeViewModel::Section section)
{
    using Section = MacHomeViewModel::Section;
    switch (section) {
    case Section::HomeCatalog:
        return library.state();
    case Section::Stations:
        return library.stationsState();
    case Section::Events:
        return library.eventsState();
    case Section::News:
        return library.newsState();
    }
    return {};
}

} // namespace

// Gives the text only when the failure is what the section shows. After a failed refresh over
// existing content the section is in its Content state, and the message stays empty.
QString MacHomeViewModel::failureMessage(Section section) const
{
    return m_library && sectionState(section) == SectionState::Failed ? loadStateOf(*m_library, section).message()
                                                                       : QString();
}

bool MacHomeViewModel::loadRunning(Section section) const
{
    return m_library && loadStateOf(*m_library, section).status() == LoadState::Status::Loading;
}

bool MacHomeViewModel::showsForYou() const
{
    return !m_userId.isEmpty() && m_forYouSongs.count() > 0;
}

// A paused song still counts as current, so the id can be set while isPlaying is false.
QString MacHomeViewModel::currentSongID() const
{
    return m_player && m_player->current() ? m_player->current()->id : QString();
}

bool MacHomeViewModel::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

void MacHomeViewModel::selectSidebar(int item)
{
    Q_EMIT sidebarSelectionRequested(item);
}

namespace {

using Load = QCoro::Task<> (MusicLibrary::*)(bool, std::stop_token);

// Indexed by the Section value, as m_retries is, so the order here must match the enum. A new
// section needs an entry here, a larger m_retries and its own case in both switches above.
constexpr std::array<Load, 4> sectionLoads{&MusicLibrary::loadHome, &MusicLibrary::loadStations,
                                           &MusicLibrary::loadEvents, &MusicLibrary::loadNews};

// The four loads side by side, awaited in the page's order; each records its own outcome.
QCoro::Task<> loadAll(QPointer<MusicLibrary> library, bool force, std::stop_token stop)
{
    if (!library)
        co_return;
    std::vector<QCoro::Task<>> loads;
    // A QCoro task starts running when it is called, so this loop sets all four going before the
    // first is awaited. Awaiting inside it would run them one after another.
    for (Load load : sectionLoads)
        loads.push_back(((*library).*load)(force, stop));
    for (QCoro::Task<> &load : loads)
        co_await load;
}

} // namespace

void MacHomeViewModel::loadSections(bool force)
{
    if (!m_library)
        return;
    // The forced and the unforced load have separate tasks, so starting one does not go through
    // the other's. Leaving the screen cancels both.
    BoundTask &task = force ? m_refresh : m_load;
    task.start([library = m_library, force](std::stop_token stop) { return loadAll(library, force, stop); });
}

void MacHomeViewModel::refresh()
{
    loadSections(true);
}

// Each section has its own task, so retrying the news leaves a retry of the events alone. The
// library is captured by guarded pointer and checked when the task runs, as it may be gone by
// then.
void MacHomeViewModel::retry(Section section)
{
    if (!m_library)
        return;
    const Load load = sectionLoads.at(size_t(section));
    m_retries.at(size_t(section)).start([library = m_library, load](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await((*library).*load)(true, std::move(stop));
    });
}

void MacHomeViewModel::reloadFailedSections()
{
    if (!m_library || !m_isOnScreen)
        return;
    for (Section section : {Section::HomeCatalog, Section::Stations, Section::Events, Section::News}) {
        // Asks for the load state and not for sectionState, so a section that still shows older
        // content after a failed refresh is loaded again too.
        if (loadStateOf(*m_library, section).status() == LoadState::Status::Failed)
            retry(section);
    }
}

// Brings the recommendations in line with the current user id. It runs when the page appears, when
// the user changes on screen and when the library is replaced on screen, and for a signed-in user
// it forces a load each time.
void MacHomeViewModel::startUserTask()
{
    if (!m_library)
        return;
    if (m_userId.isEmpty()) {
        // A load for the previous user is cancelled before the catalog is cleared, so the clearing
        // comes last.
        m_user.cancel();
        // The setters notify only on a change, so a guest's first visit notifies nothing.
        m_library->setRecommendedCatalog(std::nullopt);
        m_library->setRecommendationState(LoadState::idle());
        return;
    }
    m_user.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadRecommendations(true, std::move(stop));
    });
}

// Looks the id up in the songs the page can show and plays the first match; an id found in none of
// them does nothing. Duplicates across the lists are harmless because the search stops at the
// first.
void MacHomeViewModel::playSong(const QString &songID)
{
    if (!m_player)
        return;
    QList<Song> candidates = m_newReleases.songs() + m_forYouSongs.songs();
    // Trending songs appear only as chart rows and have no model here, so they are taken from the
    // library. The new singles need no such step, being the first five of the new releases.
    if (m_library && m_library->homeCatalog())
        candidates += m_library->homeCatalog()->trending;
    candidates += m_player->recentlyPlayed();
    // The candidates are a list of their own, so the song stays valid during play even if the
    // player changes its recently played songs.
    for (const Song &song : candidates) {
        if (song.id == songID) {
            m_player->play(PlaybackQueueEntry{QUuid::createUuid(), song, std::nullopt, QStringLiteral("catalog")});
            return;
        }
    }
}

QUrl MacHomeViewModel::allNewsURL() const
{
    // The public site's page, as Share links to it: the web API's host serves no pages.
    QUrl url = PublicSite::root();
    url.setPath(QStringLiteral("/news"));
    return url;
}

bool MacHomeViewModel::openAllNews() const
{
    const QUrl url = allNewsURL();
    return url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url);
}

void MacHomeViewModel::rebuildHomeCatalog()
{
    // The conditional yields a temporary optional, which the const reference keeps alive to the
    // end of the method. This makes the missing library and the missing catalog one case.
    const auto &catalog = m_library ? m_library->homeCatalog() : std::nullopt;
    m_newReleases.setSongs(catalog ? firstOf(catalog->newReleases, newReleasesLimit) : QList<Song>());
    QVariantList artists;
    if (catalog) {
        for (const Artist &artist : catalog->featuredArtists) {
            artists.append(QVariantMap{{QStringLiteral("id"), artist.id},
                                       {QStringLiteral("name"), artist.name},
                                       {QStringLiteral("slug"), artist.slug},
                                       {QStringLiteral("avatarURL"), pictureAddressText(artist.avatarURL)}});
        }
    }
    replace(m_artists, std::move(artists), &MacHomeViewModel::artistsChanged, this);
    // The first two chart columns, and the third when it falls back on trending, come from the
    // catalog, so they must follow it.
    rebuildCharts();
    Q_EMIT sectionsChanged();
}

void MacHomeViewModel::rebuildForYou()
{
    // Read before the songs are replaced, since showsForYou counts them. The comparison catches
    // the row disappearing when the recommendations are cleared; with recommendations present the
    // signal goes out in any case.
    const bool before = showsForYou();
    const auto &recommended = m_library ? m_library->recommendedCatalog() : std::nullopt;
    m_forYouSongs.setSongs(recommended ? recommended->songs : QList<Song>());
    if (showsForYou() != before || recommended)
        Q_EMIT forYouChanged();
}

void MacHomeViewModel::rebuildStations()
{
    QVariantList stations;
    if (m_library) {
        for (const Station &station : firstOf(m_library->stations(), stationsLimit)) {
            // A description of nothing but spaces counts as none. Any other is passed on as it is,
            // without trimming.
            const bool hasDescription = station.description && !station.description->trimmed().isEmpty();
            stations.append(QVariantMap{
                {QStringLiteral("id"), station.id},
                {QStringLiteral("slug"), station.slug},
                {QStringLiteral("name"), station.name},
                {QStringLiteral("description"), hasDescription ? *station.description : QString()},
                {QStringLiteral("coverURL"), pictureAddressText(station.coverURL)},
                {QStringLiteral("songsText"), QString::number(station.songCount) + QStringLiteral(" songs")},
                {QStringLiteral("playsText"), m_locale.toString(station.playCount) + QStringLiteral(" plays")},
                {QStringLiteral("plainPlaysText"), QString::number(station.playCount) + QStringLiteral(" plays")},
                {QStringLiteral("isLiked"), station.isLiked},
            });
        }
    }
    replace(m_stations, std::move(stations), &MacHomeViewModel::stationsChanged, this);
    // Sent even when the list is unchanged, because the section's state is worked out from the
    // library and not from this list.
    Q_EMIT sectionsChanged();
}

void MacHomeViewModel::rebuildEvents()
{
    QVariantList events;
    if (m_library) {
        for (const Event &event : firstOf(m_library->events(), eventsLimit)) {
            QVariantList artists;
            // Only the first three artists of an event are passed on, so the page cannot tell from
            // this list whether there were more.
            for (const EventArtist &artist : firstOf(event.artists, 3)) {
                artists.append(QVariantMap{{QStringLiteral("id"), artist.id},
                                           {QStringLiteral("name"), artist.name},
                                           {QStringLiteral("avatarUrl"), pictureAddressText(artist.avatarUrl)}});
            }
            // Worked out once per event, so the sold-out flag and the badge text always agree.
            const EventBadge badge = eventBadge(event);
            events.append(QVariantMap{
                {QStringLiteral("id"), event.id},
                {QStringLiteral("slug"), event.slug},
                {QStringLiteral("title"), event.title},
                {QStringLiteral("dateLine"), event.dateLine(m_locale)},
                {QStringLiteral("placeText"), optionalText(event.placeText())},
                {QStringLiteral("imageUrl"), pictureAddressText(event.imageUrl)},
                {QStringLiteral("isSoldOut"), badge == EventBadge::SoldOut},
                {QStringLiteral("badgeText"), eventBadgeText(badge)},
                {QStringLiteral("artists"), artists},
            });
        }
    }
    replace(m_events, std::move(events), &MacHomeViewModel::eventsChanged, this);
    Q_EMIT sectionsChanged();
}

void MacHomeViewModel::rebuildNews()
{
    QVariantList news;
    if (m_library) {
        // Read once for the whole list, so all articles are measured against the same moment.
        const QDateTime now = m_now();
        for (const NewsArticle &article : firstOf(m_library->news(), newsLimit)) {
            news.append(QVariantMap{
                {QStringLiteral("id"), article.id},
                {QStringLiteral("title"), article.title},
                {QStringLiteral("excerpt"), optionalText(article.excerpt)},
                {QStringLiteral("category"), article.category.toUpper()},
                {QStringLiteral("badgeLabel"), optionalText(article.badgeLabel)},
                {QStringLiteral("imageUrl"), pictureAddressText(article.imageUrl)},
                {QStringLiteral("authorName"), article.authorName},
                {QStringLiteral("commentsText"), QString::number(article.commentsCount)},
                {QStringLiteral("publishedText"), article.relativePublishedText(now, m_locale)},
            });
        }
    }
    // The minute tick comes through here as well. When no relative text has changed, the lists are
    // equal and newsChanged is not sent.
    replace(m_news, std::move(news), &MacHomeViewModel::newsChanged, this);
    Q_EMIT sectionsChanged();
}

// Runs on changes of the catalog, the recently played songs, the library or the player, because
// the columns draw on both sources.
void MacHomeViewModel::rebuildCharts()
{
    const auto &catalog = m_library ? m_library->homeCatalog() : std::nullopt;
    const ChartColumns columns = ChartColumns::make(catalog ? catalog->trending : QList<Song>(),
                                                    catalog ? catalog->newReleases : QList<Song>(),
                                                    m_player ? m_player->recentlyPlayed() : QList<Song>());
    QVariantList top = chartValues(columns.topSingles);
    QVariantList fresh = chartValues(columns.newSingles);
    QVariantList recent = chartValues(columns.recentlyListened);
    // The three columns share one signal, so they are compared together and all assigned before it
    // is sent. A handler never sees a mix of old and new columns.
    if (top == m_topSingles && fresh == m_newSingles && recent == m_recentlyListened)
        return;
    m_topSingles = std::move(top);
    m_newSingles = std::move(fresh);
    m_recentlyListened = std::move(recent);
    Q_EMIT chartsChanged();
}

} // namespace tunora

/*
 * Turns the user's queue commands and the end of a song into changes of one queue and one current
 * index, then hands the chosen entry to startPlayback. Operations that move to another entry keep
 * one order: finish the running session, change queue or index, persist, start. The small setters
 * near the end are the way fields change by assignment, signalling on a real change; edits in
 * place emit their signal by hand. A mix session runs beside the queue, with a list of songs it
 * has already seen, and is asked for more when a list starts or runs out.
 */
#include "PlayerController.h"

#include "AudioPlayer.h"
#include "NowPlayingCenter.h"
#include "UserDefaults.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tunora {

// These texts are the names under which the values are stored: changing one leaves whatever was
// saved under the old name unread, so the setting falls back as if it had never been saved.
const QString PlayerController::shuffleKey = QStringLiteral("tunora.playbackShuffle.v1");
const QString PlayerController::repeatKey = QStringLiteral("tunora.playbackRepeat.v1");
const QString PlayerController::autoPlayKey = QStringLiteral("tunora.playbackAutoPlay.v1");
const QString PlayerController::queueKey = QStringLiteral("tunora.playbackQueue.v2");
const QString PlayerController::queueIndexKey = QStringLiteral("tunora.playbackQueueIndex.v2");
const QString PlayerController::mixKey = QStringLiteral("tunora.playbackMix.v1");
const QString PlayerController::recentlyPlayedKey = QStringLiteral("tunora.recentlyPlayed");

// A missing access check is replaced by one that answers no, so the check can be called without
// testing it first and the listener counts as a guest. The session id is drawn from m_random,
// which works because m_random is declared before m_playbackSessionID in the class: members
// initialise in declaration order, not in the order of this list.
PlayerController::PlayerController(PlaybackTelemetry *telemetry, RecommendationsRepository *mixRepository,
                                   AccessCheck hasFullPlaybackAccess, PlaybackServices services, QObject *parent)
    : QObject(parent)
    , m_player(services.player)
    , m_telemetry(telemetry)
    , m_mixRepository(mixRepository)
    , m_hasFullPlaybackAccess(hasFullPlaybackAccess ? std::move(hasFullPlaybackAccess) : [] { return false; })
    , m_defaults(services.defaults)
    , m_nowPlaying(services.nowPlaying)
    , m_http(services.http)
    , m_clock(services.clock)
    , m_random(services.random)
    , m_artworkFolder(std::move(services.artworkFolder))
    , m_playbackSessionID(m_random.uuid())
{
    restore();
    // The desktop shows the player's own volume from the start, not the centre's default.
    m_nowPlaying.setVolume(m_volume);
    // The player reports a failed load; without this the song would show as playing forever.
    connect(&m_player, &AudioPlayer::itemFailed, this, &PlayerController::handleItemFailed);
}

PlayerController::~PlayerController()
{
    // The mix task has a stop source of its own, since it can be cancelled while the controller
    // lives on; both sources must therefore be stopped here.
    m_lifetime.request_stop();
    if (m_mixTask)
        m_mixTask->request_stop();
}

// --- Raw values ---

QString PlayerController::rawValue(RepeatMode mode)
{
    // There is no default case, so a compiler can warn when a new mode has no text. The empty
    // return below is reached only by a value outside the enum.
    switch (mode) {
    case RepeatMode::Off:
        return QStringLiteral("off");
    case RepeatMode::One:
        return QStringLiteral("one");
    case RepeatMode::All:
        return QStringLiteral("all");
    }
    return {};
}

QString PlayerController::rawValue(MacPlayerMode mode)
{
    return mode == MacPlayerMode::FullScreen ? QStringLiteral("fullScreen") : QStringLiteral("mini");
}

QString PlayerController::rawValue(MacRightSidebarTab tab)
{
    return tab == MacRightSidebarTab::Lyrics ? QStringLiteral("lyrics") : QStringLiteral("queue");
}

std::optional<PlayerController::RepeatMode> PlayerController::repeatModeFromRawValue(const QString &text)
{
    // Parsing goes through rawValue, so reading and writing share one spelling. A new mode must
    // also be added to this list, or its saved text would come back as no mode. The match is
    // exact: "one" is found, "One" is not.
    for (RepeatMode mode : {RepeatMode::Off, RepeatMode::One, RepeatMode::All}) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

std::optional<PlayerController::MacPlayerMode> PlayerController::macPlayerModeFromRawValue(const QString &text)
{
    for (MacPlayerMode mode : {MacPlayerMode::FullScreen, MacPlayerMode::Mini}) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

std::optional<PlayerController::MacRightSidebarTab> PlayerController::macRightSidebarTabFromRawValue(const QString &text)
{
    for (MacRightSidebarTab tab : {MacRightSidebarTab::Lyrics, MacRightSidebarTab::Queue}) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

// --- Queue operations ---

PlaybackQueueEntry PlayerController::makeEntry(const Song &song, const std::optional<QString> &recommendationID,
                                               const QString &source)
{
    // The id comes from the injected random source, so a seeded source gives the same ids on each
    // run.
    return PlaybackQueueEntry{m_random.uuid(), song, recommendationID, source};
}

void PlayerController::play(const PlaybackQueueEntry &entry)
{
    // The entry may live in the queue this replaces.
    const PlaybackQueueEntry seed = entry;
    // Closed before the queue changes, while queue and index still describe the entry whose end is
    // reported.
    finishPlaybackSession(PlaybackTerminalReason::replaced);
    startMixSession(seed);
    setQueue({seed});
    setCurrentIndex(0);
    // Saved before the start, so the new queue is kept even when the entry turns out not to play.
    persistQueue();
    startPlayback();
    requestMoreMixIfNeeded(true);
}

void PlayerController::play(const QList<Song> &songs, qint64 startingAt, const QString &source)
{
    // The clamp below also relies on this: for an empty list its upper bound would be -1, under
    // the lower bound 0, which std::clamp does not allow.
    if (songs.isEmpty())
        return;
    // The argument may refer to a list the player owns, such as recentlyPlayed(), and the songs
    // are read again after signals have gone out. The copy shares its data until one side changes,
    // so it costs little.
    const QList<Song> list = songs;
    finishPlaybackSession(PlaybackTerminalReason::replaced);
    QList<PlaybackQueueEntry> entries;
    entries.reserve(list.size());
    for (const Song &song : list)
        entries.append(makeEntry(song, std::nullopt, source));
    // With three songs, a start of 7 becomes 2 and a start of -1 becomes 0.
    const qint64 start = std::clamp<qint64>(startingAt, 0, list.size() - 1);
    setQueue(entries);
    setCurrentIndex(start);

    // A mix session seeded by the start song that has already seen the whole list.
    QStringList seen;
    seen.reserve(list.size());
    for (const Song &song : list)
        seen.append(song.id);
    startMixSession(list[start].id, seen);

    persistQueue();
    startPlayback();
    if (m_isMixMode)
        requestMoreMixIfNeeded(true);
}

void PlayerController::playNext(const Song &song, const std::optional<QString> &recommendationID,
                                const QString &source)
{
    // Done before the entry is handled, so that the mix test further down sees the mode as it is
    // after leaving.
    if (!m_isAutoPlayEnabled)
        leaveMixMode();
    const PlaybackQueueEntry entry = makeEntry(song, recommendationID, source);
    // With nothing queued there is no current song to follow, so the song plays at once;
    // addToQueue in the same case leaves it paused.
    if (m_queue.isEmpty()) {
        setQueue({entry});
        setCurrentIndex(0);
        persistQueue();
        startPlayback();
        return;
    }
    // With index 2 current, the entry goes in at 3. Calling this for A and then for B therefore
    // plays B before A. The minimum keeps the position at or below the queue's size, the highest
    // that insert accepts.
    m_queue.insert(std::min<qint64>(m_currentIndex + 1, m_queue.size()), entry);
    Q_EMIT queueChanged();
    // Songs queued by hand count as seen, so the mix knows about them; the test keeps a song from
    // being listed twice by this path.
    if (m_isMixMode && !m_mixSeenSongIDs.contains(entry.song.id)) {
        m_mixSeenSongIDs.append(entry.song.id);
        Q_EMIT mixSeenSongIDsChanged();
    }
    persistQueue();
}

void PlayerController::addToQueue(const Song &song, const std::optional<QString> &recommendationID,
                                  const QString &source)
{
    if (!m_isAutoPlayEnabled)
        leaveMixMode();
    const PlaybackQueueEntry entry = makeEntry(song, recommendationID, source);
    // The index is set to 0 along with the queue, as it may still hold another value from before
    // the queue became empty.
    if (m_queue.isEmpty()) {
        setQueue({entry});
        setCurrentIndex(0);
        setCurrent(entry.song);
        // Waits, paused, as the current song.
        configurePlaybackWindow(entry.song, false);
    } else {
        m_queue.append(entry);
        Q_EMIT queueChanged();
    }
    if (m_isMixMode && !m_mixSeenSongIDs.contains(entry.song.id)) {
        m_mixSeenSongIDs.append(entry.song.id);
        Q_EMIT mixSeenSongIDsChanged();
    }
    persistQueue();
}

void PlayerController::addToQueue(const QList<Song> &songs, const std::optional<QString> &recommendationID,
                                  const QString &source)
{
    if (songs.isEmpty())
        return;
    if (!m_isAutoPlayEnabled)
        leaveMixMode();
    QList<PlaybackQueueEntry> entries;
    entries.reserve(songs.size());
    for (const Song &song : songs)
        entries.append(makeEntry(song, recommendationID, source));
    if (m_queue.isEmpty()) {
        const PlaybackQueueEntry first = entries.first();
        setQueue(entries);
        setCurrentIndex(0);
        setCurrent(first.song);
        // Waits, paused, as the current song.
        configurePlaybackWindow(first.song, false);
    } else {
        m_queue.append(entries);
        Q_EMIT queueChanged();
    }
    if (m_isMixMode) {
        // The set spares a scan of the whole seen list for each added song and also catches
        // repeats inside the batch, while the list keeps the order. With a and b seen, adding b,
        // c, c appends c once.
        QSet<QString> seen(m_mixSeenSongIDs.begin(), m_mixSeenSongIDs.end());
        const qsizetype before = m_mixSeenSongIDs.size();
        for (const PlaybackQueueEntry &entry : std::as_const(entries)) {
            if (!seen.contains(entry.song.id)) {
                seen.insert(entry.song.id);
                m_mixSeenSongIDs.append(entry.song.id);
            }
        }
        // The list only grows in the loop, so a different size means something was appended; the
        // signal then goes out once for the whole batch.
        if (m_mixSeenSongIDs.size() != before)
            Q_EMIT mixSeenSongIDsChanged();
    }
    persistQueue();
}

void PlayerController::removeFromQueue(qint64 index)
{
    // The current entry stays: it is what plays.
    if (index < 0 || index >= m_queue.size() || index == m_currentIndex)
        return;
    m_queue.removeAt(index);
    Q_EMIT queueChanged();
    // Removing an entry before the current one moves the current one down a place. With index 3
    // current, removing index 1 makes it 2, still the same entry; removing index 4 leaves 3 as it
    // is.
    if (index < m_currentIndex) {
        --m_currentIndex;
        Q_EMIT currentIndexChanged();
    }
    persistQueue();
}

// Choosing the entry that is already current is allowed: the index does not change or signal, but
// the session is closed and the song starts again as a new one.
void PlayerController::playQueueEntry(qint64 index)
{
    if (index < 0 || index >= m_queue.size())
        return;
    cancelPendingResume();
    finishPlaybackSession(PlaybackTerminalReason::skipped);
    setCurrentIndex(index);
    persistQueue();
    startPlayback();
}

// No session is finished here, so audio carries on undisturbed. The kept song gets a new id and
// loses its recommendation id and former source, so a list keyed by id sees a new row.
void PlayerController::clearQueue()
{
    if (m_queue.isEmpty())
        return;
    if (!m_current) {
        setQueue({});
        setCurrentIndex(0);
    } else {
        // What plays goes on; it stays as a new entry of its own.
        setQueue({makeEntry(*m_current, std::nullopt, QStringLiteral("catalog"))});
        setCurrentIndex(0);
    }
    persistQueue();
    updateRemoteCommandAvailability();
}

// Serves both the natural end of a song and the user's press, told apart by the reason. Only
// `completed` is subject to the preview stop and to repeat one; after those, both share the same
// walk: next entry, wrap to the first, or rest at the end.
void PlayerController::next(PlaybackTerminalReason reason)
{
    // The end of the item and the end of the window may both close one session: the second end
    // is ignored. A press of next after the session closed (a guest's preview that played out)
    // still moves on.
    if (m_hasFinishedCurrent && reason == PlaybackTerminalReason::completed)
        return;
    finishPlaybackSession(reason);
    // At the end of a song the queue moves on by itself; a next press is the user's choice.
    const StartOrigin origin = reason == PlaybackTerminalReason::completed ? StartOrigin::queue : StartOrigin::user;
    if (reason == PlaybackTerminalReason::completed) {
        // A song that played out breaks the run of failed entries, so the count of automatic skips
        // starts again.
        m_automaticSkips = 0;
        // A guest's preview stops here and the queue does not advance. Access is asked again as
        // well as the session's own kind, so a listener who gained access during the preview moves
        // on to the next entry instead.
        if (!m_isFullPlaybackSession && !m_hasFullPlaybackAccess()) {
            setPosition(m_duration);
            handlePreviewEnded();
            return;
        }
        // Repeat one applies to a song that ended by itself; a press of next goes past this test
        // and leaves the song.
        if (m_repeatMode == RepeatMode::One) {
            startPlayback(origin);
            return;
        }
    }
    // With three entries, index 1 moves to 2. From 2, repeat all goes back to 0, while the other
    // modes stop. A queue of a single song does not loop under repeat all, as wrapping asks for at
    // least two entries.
    if (m_currentIndex + 1 < m_queue.size()) {
        ++m_currentIndex;
        Q_EMIT currentIndexChanged();
        persistQueue();
        startPlayback(origin);
    } else if (m_repeatMode == RepeatMode::All && m_queue.size() >= 2) {
        setCurrentIndex(0);
        persistQueue();
        startPlayback(origin);
    } else {
        // The end of the queue: the last song rests at its end; a mix may bring more.
        setIsPlaying(false);
        setPosition(m_duration);
        if (m_isMixMode) {
            // Set before the request, so that an answer finds the wish to go on already recorded.
            setResumeWhenMixArrives(true);
            requestMoreMixIfNeeded(true);
        }
        updateNowPlayingInfo();
    }
}

void PlayerController::previous()
{
    cancelPendingResume();
    // At 3.5 seconds the song restarts within its session; at exactly 3.0 or earlier the player
    // goes back an entry.
    if (m_position > 3.0) {
        seek(0);
        return;
    }
    // With four entries and repeat all, going back from index 0 lands on 3. Without a place to go,
    // the current song restarts and its session stays open.
    if (m_currentIndex >= 1) {
        finishPlaybackSession(PlaybackTerminalReason::skipped);
        --m_currentIndex;
        Q_EMIT currentIndexChanged();
        persistQueue();
        startPlayback();
    } else if (m_repeatMode == RepeatMode::All && m_queue.size() >= 2) {
        finishPlaybackSession(PlaybackTerminalReason::skipped);
        setCurrentIndex(m_queue.size() - 1);
        persistQueue();
        startPlayback();
    } else {
        seek(0);
    }
}

// Shuffling reorders the queue itself, once, when the mode is switched on. Switching it off does
// not bring the earlier order back, and songs added later take their usual places.
void PlayerController::toggleShuffle()
{
    m_isShuffleEnabled = !m_isShuffleEnabled;
    Q_EMIT isShuffleEnabledChanged();
    if (m_isShuffleEnabled && m_currentIndex + 1 < m_queue.size()) {
        // Fisher-Yates over the entries after the current one; those before it keep their places.
        const qint64 first = m_currentIndex + 1;
        // Each step picks a partner among the places from `first` to i, including i itself, so an
        // entry may stay put. With six entries and index 1 current, `first` is 2; at i = 5 the
        // offset is drawn from four values, giving j from 2 to 5. At `first` only one candidate
        // would remain, so the loop ends before it.
        for (qint64 i = m_queue.size() - 1; i > first; --i) {
            const qint64 j = first + qint64(m_random.bounded(quint64(i - first + 1)));
            m_queue.swapItemsAt(i, j);
        }
        Q_EMIT queueChanged();
        persistQueue();
    }
    m_defaults.setBool(shuffleKey, m_isShuffleEnabled);
    updateRemoteCommandAvailability();
}

void PlayerController::cycleRepeatMode()
{
    // Read before the mix is left, so the next step follows from the mode the user saw: off, all,
    // one, then off again.
    const RepeatMode before = m_repeatMode;
    leaveMixMode();
    switch (before) {
    case RepeatMode::Off:
        setRepeatMode(RepeatMode::All);
        break;
    case RepeatMode::All:
        setRepeatMode(RepeatMode::One);
        break;
    case RepeatMode::One:
        setRepeatMode(RepeatMode::Off);
        break;
    }
    writeRepeatMode();
}

// setRepeatMode changes only the field; a mode that should last across launches needs this call
// after it.
void PlayerController::writeRepeatMode()
{
    m_defaults.setString(repeatKey, rawValue(m_repeatMode));
    updateRemoteCommandAvailability();
}

void PlayerController::toggleAutoPlay()
{
    // The flag changes before the session starts, because startMixSession makes a mix only while
    // autoplay is on.
    m_isAutoPlayEnabled = !m_isAutoPlayEnabled;
    Q_EMIT isAutoPlayEnabledChanged();
    m_defaults.setBool(autoPlayKey, m_isAutoPlayEnabled);
    if (m_isAutoPlayEnabled) {
        if (!m_isMixMode && m_current) {
            // This entry serves only as the seed and is not put in the queue. A mix that already
            // runs keeps its session, and with no current song there is nothing to seed one from.
            startMixSession(makeEntry(*m_current, std::nullopt, QStringLiteral("catalog")));
            requestMoreMixIfNeeded(true);
        }
    } else {
        leaveMixMode();
    }
}

void PlayerController::toggleRightSidebar(MacRightSidebarTab tab)
{
    // Asking for the tab already shown closes the sidebar. Asking for the other one switches it,
    // and the tab is set before opening so that the sidebar does not open on the old tab.
    if (m_isRightSidebarOpen && m_rightSidebarTab == tab) {
        setIsRightSidebarOpen(false);
        return;
    }
    setRightSidebarTab(tab);
    setIsRightSidebarOpen(true);
}

// --- Fields ---

QVariant PlayerController::currentValue() const
{
    return m_current ? QVariant::fromValue(*m_current) : QVariant();
}

void PlayerController::setCatalogProvider(CatalogProvider provider)
{
    // Functions have no equality: every assignment signals.
    m_catalogProvider = std::move(provider);
    Q_EMIT catalogProviderChanged();
}

void PlayerController::setShowExpandedPlayer(bool show)
{
    assign(m_showExpandedPlayer, show, &PlayerController::showExpandedPlayerChanged);
}

void PlayerController::setShowPlaybackAuthentication(bool show)
{
    assign(m_showPlaybackAuthentication, show, &PlayerController::showPlaybackAuthenticationChanged);
}

void PlayerController::setPendingNavigation(const std::optional<PendingNavigation> &navigation)
{
    assign(m_pendingNavigation, navigation, &PlayerController::pendingNavigationChanged);
}

QVariant PlayerController::pendingNavigationValue() const
{
    return m_pendingNavigation ? QVariant::fromValue(*m_pendingNavigation) : QVariant();
}

void PlayerController::setPendingNavigationValue(const QVariant &value)
{
    // A value of the exact C++ type is taken as it is; others are read as a map. Null gives an
    // empty map, so its kind is empty and the pending navigation is cleared, as it is for an
    // unknown kind. A missing slug is passed on as empty text.
    if (value.metaType() == QMetaType::fromType<PendingNavigation>()) {
        setPendingNavigation(value.value<PendingNavigation>());
        return;
    }
    const QVariantMap map = value.toMap();
    const QString kind = map.value(QStringLiteral("kind")).toString();
    const QString slug = map.value(QStringLiteral("slug")).toString();
    if (kind == u"song")
        setPendingNavigation(PendingNavigation::song(slug));
    else if (kind == u"artist")
        setPendingNavigation(PendingNavigation::artist(slug));
    else
        setPendingNavigation(std::nullopt);
}

void PlayerController::setMacPlayerMode(MacPlayerMode mode)
{
    assign(m_macPlayerMode, mode, &PlayerController::macPlayerModeChanged);
}

void PlayerController::setIsRightSidebarOpen(bool open)
{
    assign(m_isRightSidebarOpen, open, &PlayerController::isRightSidebarOpenChanged);
}

void PlayerController::setRightSidebarTab(MacRightSidebarTab tab)
{
    assign(m_rightSidebarTab, tab, &PlayerController::rightSidebarTabChanged);
}

void PlayerController::setDownloadManager(PlaybackDownloads *manager)
{
    // The field is a QPointer: once the manager is destroyed it reads as null, so setting null
    // afterwards is no change and sends no signal.
    if (m_downloadManager == manager)
        return;
    m_downloadManager = manager;
    Q_EMIT downloadManagerChanged();
}

void PlayerController::setCurrent(const std::optional<Song> &song)
{
    // Compared before the assignment, which overwrites the old song. Only ids count here: the same
    // song with altered details still signals a change but keeps its list of failed covers.
    const bool otherSong = (song ? std::optional(song->id) : std::nullopt)
                        != (m_current ? std::optional(m_current->id) : std::nullopt);
    assign(m_current, song, &PlayerController::currentChanged);
    // A cover that failed is tried again for a later song, not at every publication of this one.
    if (otherSong)
        m_failedArtwork.clear();
}

void PlayerController::setCurrentIndex(qint64 index)
{
    assign(m_currentIndex, index, &PlayerController::currentIndexChanged);
}

void PlayerController::setQueue(const QList<PlaybackQueueEntry> &queue)
{
    assign(m_queue, queue, &PlayerController::queueChanged);
}

void PlayerController::setIsPlaying(bool playing)
{
    // The state is published to the desktop only on a real change, so repeated calls with the same
    // value cost nothing.
    if (assign(m_isPlaying, playing, &PlayerController::isPlayingChanged))
        publishPlaybackState();
}

void PlayerController::setPosition(double position)
{
    // Progress and both formatted times derive from position and duration, so either setter must
    // also send progressChanged or views bound to them would stand still.
    if (assign(m_position, position, &PlayerController::positionChanged))
        Q_EMIT progressChanged();
}

void PlayerController::setDuration(double duration)
{
    if (assign(m_duration, duration, &PlayerController::durationChanged))
        Q_EMIT progressChanged();
}

void PlayerController::setErrorMessage(const std::optional<QString> &message)
{
    assign(m_errorMessage, message, &PlayerController::errorMessageChanged);
}

void PlayerController::setRepeatMode(RepeatMode mode)
{
    assign(m_repeatMode, mode, &PlayerController::repeatModeChanged);
}

void PlayerController::setIsMixMode(bool on)
{
    assign(m_isMixMode, on, &PlayerController::isMixModeChanged);
}

void PlayerController::setIsMixLoading(bool loading)
{
    assign(m_isMixLoading, loading, &PlayerController::isMixLoadingChanged);
}

void PlayerController::setHasFinishedCurrent(bool finished)
{
    assign(m_hasFinishedCurrent, finished, &PlayerController::hasFinishedCurrentChanged);
}

void PlayerController::setIsSeeking(bool seeking)
{
    assign(m_isSeeking, seeking, &PlayerController::isSeekingChanged);
}

void PlayerController::setPlaybackStartSeconds(double seconds)
{
    assign(m_playbackStartSeconds, seconds, &PlayerController::playbackStartSecondsChanged);
}

void PlayerController::setCachedArtwork(const QString &songID, const QUrl &image)
{
    assign(m_cachedArtworkSongID, std::optional<QString>(songID), &PlayerController::cachedArtworkSongIDChanged);
    assign(m_cachedArtworkImage, image, &PlayerController::cachedArtworkImageChanged);
}

void PlayerController::setMixTask(MixTask task)
{
    // Shared pointers compare by identity, so a new token counts as a change. Replacing or
    // dropping one does not stop the work behind it: request_stop must be called first if that
    // work should end.
    assign(m_mixTask, std::move(task), &PlayerController::mixTaskChanged);
}

void PlayerController::setMixID(const std::optional<QString> &id)
{
    assign(m_mixID, id, &PlayerController::mixIDChanged);
}

void PlayerController::setMixSeedSongID(const std::optional<QString> &id)
{
    assign(m_mixSeedSongID, id, &PlayerController::mixSeedSongIDChanged);
}

void PlayerController::setMixSeenSongIDs(const QStringList &ids)
{
    assign(m_mixSeenSongIDs, ids, &PlayerController::mixSeenSongIDsChanged);
}

void PlayerController::setMixRecentSongIDs(const QStringList &ids)
{
    assign(m_mixRecentSongIDs, ids, &PlayerController::mixRecentSongIDsChanged);
}

void PlayerController::setResumeWhenMixArrives(bool resume)
{
    assign(m_resumeWhenMixArrives, resume, &PlayerController::resumeWhenMixArrivesChanged);
}

void PlayerController::setMixRetryAttempt(qint64 attempt)
{
    assign(m_mixRetryAttempt, attempt, &PlayerController::mixRetryAttemptChanged);
}

void PlayerController::incrementSeekGeneration()
{
    ++m_seekGeneration;
    Q_EMIT seekGenerationChanged();
}

void PlayerController::incrementMixGeneration()
{
    // The retry wait is given the generation it was started under, so raising the counter lets
    // work from an earlier session be told apart from the present one.
    ++m_mixGeneration;
    Q_EMIT mixGenerationChanged();
}

} // namespace tunora

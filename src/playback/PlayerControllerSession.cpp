// Playback sessions: one queue entry in the audio player from its start to its end, played in
// full or, for a guest streaming it, within its preview window. Positions and durations are
// relative to that window.

#include "PlayerController.h"
#include "YouTubeMediaEngine.h"

#include "AudioPlaybackError.h"
#include "AudioPlayer.h"
#include "BoundTask.h"
#include "NowPlayingCenter.h"
#include "PlaybackTelemetry.h"
#include "UserFacingError.h"

#include <QCoroTask>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace tunora {

namespace {

constexpr auto kSignInPromptDelay = 350ms;
// How long a seek sent to the video engine counts as under way.
constexpr auto kEngineSeekSettling = 1200ms;
// Failed entries the queue skips by itself in a row before it stops at one, so that a queue of
// songs that cannot play (the network is gone) does not race through to its end.
constexpr int kMaxAutomaticSkips = 3;

// Seconds as "m:ss", minutes not folded into hours.
QString minutesAndSeconds(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 && seconds < 9.2e18 ? qint64(seconds) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

// A time the catalogue gives, or 0 when it is absent, negative or not a number.
double timeOrZero(const std::optional<double> &seconds)
{
    return seconds && std::isfinite(*seconds) && *seconds >= 0 ? *seconds : 0.0;
}

// Waits for the expanded player to close before the prompt shows; goes on also when stopped.
QCoro::Task<> showSignInPromptLater(QPointer<PlayerController> self, Clock &clock, std::stop_token stop)
{
    try {
        co_await clock.sleep(kSignInPromptDelay, stop);
    } catch (const Cancelled &) {
    }
    if (self && !self->hasFullPlaybackAccess()())
        self->setShowPlaybackAuthentication(true);
}

} // namespace

QCoro::Task<> PlayerController::settleEngineSeek(QPointer<PlayerController> self, Clock &clock, std::stop_token stop)
{
    try {
        co_await clock.sleep(kEngineSeekSettling, stop);
    } catch (const Cancelled &) {
    }
    if (self && self->m_pendingEngineSeek) {
        self->m_pendingEngineSeek.reset();
        self->setIsSeeking(false);
    }
}

YouTubeMediaEngine *PlayerController::youtubeEngine() const
{
    return m_youtubeEngine;
}

void PlayerController::setYoutubeEngine(YouTubeMediaEngine *engine)
{
    if (engine == m_youtubeEngine)
        return;
    m_youtubeEngine = engine;
    Q_EMIT youtubeEngineChanged();
}

void PlayerController::pauseOutput()
{
    if (m_youtubeEngine)
        m_youtubeEngine->pause();
    else
        m_player.pause();
}

void PlayerController::playOutput()
{
    if (m_youtubeEngine)
        m_youtubeEngine->play();
    else
        m_player.play();
}

std::optional<PlaybackQueueEntry> PlayerController::currentEntry() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_queue.size())
        return std::nullopt;
    return m_queue[m_currentIndex];
}

std::optional<QUrl> PlayerController::localAudioURL(const QString &songID) const
{
    if (!m_downloadManager)
        return std::nullopt;
    std::optional<QUrl> file = m_downloadManager->localAudioURL(songID);
    if (!file || !file->isLocalFile())
        return std::nullopt;
    return file;
}

std::optional<QUrl> PlayerController::remoteAudioURL(const Song &song) const
{
    if (!song.audioUrl)
        return std::nullopt;
    // Only web addresses: a catalogue entry must not make the player open a local file or
    // another kind of stream.
    const QUrl url(*song.audioUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void PlayerController::configurePlaybackWindow(const Song &song, bool isLocalFile)
{
    const bool full = isLocalFile || m_hasFullPlaybackAccess();
    assign(m_isFullPlaybackSession, full, &PlayerController::isFullPlaybackSessionChanged);
    if (full) {
        setPlaybackStartSeconds(0);
        setDuration(timeOrZero(song.durationSeconds));
        return;
    }
    const double start = timeOrZero(song.previewStartSeconds);
    setPlaybackStartSeconds(start);
    double remaining = song.durationSeconds.value_or(0) - start;
    if (!(remaining >= 0))
        remaining = 0;
    const double length = song.previewDurationSeconds.value_or(remaining);
    if (!(length > 0))
        setDuration(remaining);
    else if (remaining == 0)
        setDuration(length);
    else
        setDuration(std::min(length, remaining));
}

void PlayerController::startPlayback()
{
    startPlayback(StartOrigin::user);
}

void PlayerController::startPlayback(StartOrigin origin)
{
    const bool keepError = m_keepErrorOnStart && origin == StartOrigin::queue;
    m_keepErrorOnStart = false;
    const std::optional<PlaybackQueueEntry> entry = currentEntry();
    if (!entry) {
        setErrorMessage(QStringLiteral("No song selected."));
        return;
    }
    m_currentStartOrigin = origin;
    if (origin == StartOrigin::user)
        m_automaticSkips = 0;
    const Song &song = entry->song;
    recordMixPlay(song.id);

    const std::optional<QUrl> local = localAudioURL(song.id);
    const std::optional<QUrl> remote = remoteAudioURL(song);

    if (!keepError)
        setErrorMessage(std::nullopt);
    setCurrent(song);
    addToRecentlyPlayed(song);
    configurePlaybackWindow(song, local.has_value());

    incrementSeekGeneration();
    setIsSeeking(false);
    m_holdsSoughtPosition = false;
    assign(m_playbackSessionID, m_random.uuid(), &PlayerController::playbackSessionIDChanged);
    setPosition(0);
    setHasFinishedCurrent(false);

    const std::optional<QUrl> source = local ? local : remote;
    if (!source) {
        setErrorMessage(QStringLiteral("Verified R2 audio is unavailable for this song."));
        // The previous song's item must go: play would otherwise resume it under this title.
        m_player.unload();
        setIsPlaying(false);
        updateRemoteCommandAvailability();
        updateNowPlayingInfo();
        currentEntryFailed();
        return;
    }

    m_player.load(*source);
    // Waits in the player until the media is open, so a preview starts at its window.
    m_player.seek(m_playbackStartSeconds);
    observeEndOfCurrentItem();
    m_player.setVolume(m_volume);
    m_player.play();
    setIsPlaying(true);

    updateRemoteCommandAvailability();
    updateNowPlayingInfo();
    if (m_telemetry)
        m_telemetry->playbackStarted(*entry, m_playbackSessionID);
    persistQueue();
    requestMoreMixIfNeeded(false);
}

void PlayerController::handlePlaybackTime(double seconds)
{
    if (!m_current || !std::isfinite(seconds) || m_hasFinishedCurrent || m_isSeeking || m_holdsSoughtPosition)
        return;
    if (m_isFullPlaybackSession) {
        if (const std::optional<double> length = m_player.duration(); length && std::isfinite(*length) && *length > 0)
            setDuration(*length);
    }
    setPosition(std::max(seconds - m_playbackStartSeconds, 0.0));

    const qint64 second = m_position < 9.2e18 ? qint64(m_position) : 0;
    if (assign(m_lastPublishedSecond, second, &PlayerController::lastPublishedSecondChanged))
        updateNowPlayingInfo();
    if (m_telemetry) {
        if (const std::optional<PlaybackQueueEntry> entry = currentEntry())
            m_telemetry->playbackCheckpoint(*entry, m_playbackSessionID, m_position, m_duration);
    }
    if (m_duration > 0 && m_position >= m_duration)
        next(PlaybackTerminalReason::completed);
}

void PlayerController::observeEndOfCurrentItem()
{
    if (m_endObserver)
        disconnect(m_endObserver);
    if (!m_player.hasItem())
        return;
    m_endObserver = connect(&m_player, &AudioPlayer::playedToEnd, this,
                            [this] { next(PlaybackTerminalReason::completed); });
    Q_EMIT endObserverChanged();
}

void PlayerController::handleItemFailed(const AudioPlaybackError &error)
{
    // The song cannot play: say so instead of showing it as playing at 0:00 forever.
    setErrorMessage(error.userFacingText());
    setIsPlaying(false);
    currentEntryFailed();
}

void PlayerController::currentEntryFailed()
{
    // A song the user chose stays, with its error; one the queue reached by itself is passed over.
    if (m_currentStartOrigin != StartOrigin::queue || m_automaticSkips >= kMaxAutomaticSkips)
        return;
    const bool hasNext = m_currentIndex + 1 < m_queue.size();
    const bool wraps = !hasNext && m_repeatMode == RepeatMode::All && m_queue.size() >= 2;
    if (!hasNext && !wraps && !m_isMixMode)
        return;
    ++m_automaticSkips;
    finishPlaybackSession(PlaybackTerminalReason::skipped);
    m_keepErrorOnStart = true;
    if (hasNext || wraps) {
        setCurrentIndex(hasNext ? m_currentIndex + 1 : 0);
        persistQueue();
        startPlayback(StartOrigin::queue);
        return;
    }
    // The end of the queue while mixing: the next song the mix brings plays.
    setResumeWhenMixArrives(true);
    requestMoreMixIfNeeded(true);
}

void PlayerController::finishPlaybackSession(PlaybackTerminalReason reason)
{
    const std::optional<PlaybackQueueEntry> entry = currentEntry();
    if (!entry || !m_player.hasItem() || m_hasFinishedCurrent)
        return;
    setHasFinishedCurrent(true);
    if (m_telemetry)
        m_telemetry->playbackEnded(*entry, m_playbackSessionID, m_position, m_duration, reason);
    pauseOutput();
    setIsPlaying(false);
}

void PlayerController::handlePreviewEnded()
{
    if (m_showExpandedPlayer) {
        setShowExpandedPlayer(false);
        startDetached([self = QPointer<PlayerController>(this), &clock = m_clock](std::stop_token stop) {
            return showSignInPromptLater(self, clock, stop);
        }, m_lifetime.get_token());
        return;
    }
    setShowPlaybackAuthentication(true);
}

void PlayerController::seek(double fraction)
{
    if (!m_current)
        return;
    double target = fraction * m_duration;
    if (!std::isfinite(target))
        target = 0;
    if (target > m_duration)
        target = m_duration;
    if (target < 0)
        target = 0;
    incrementSeekGeneration();
    const qint64 generation = m_seekGeneration;
    setIsSeeking(true);
    m_holdsSoughtPosition = false;
    setPosition(target);
    const double itemTarget = target + m_playbackStartSeconds;
    if (m_youtubeEngine) {
        // The engine reports no landing: the seek counts as settled after a while.
        m_youtubeEngine->seek(itemTarget);
        m_pendingEngineSeek = itemTarget;
        startDetached([self = QPointer<PlayerController>(this), &clock = m_clock](std::stop_token stop) {
            return settleEngineSeek(self, clock, stop);
        }, m_lifetime.get_token());
        if (m_telemetry) {
            if (const std::optional<PlaybackQueueEntry> entry = currentEntry())
                m_telemetry->playbackCheckpoint(*entry, m_playbackSessionID, m_position, m_duration);
        }
        return;
    }
    // A completion that a newer seek or start has overtaken changes nothing.
    m_player.seek(itemTarget, [self = QPointer<PlayerController>(this), generation, itemTarget](bool finished) {
        if (!self || self->m_seekGeneration != generation)
            return;
        self->setIsSeeking(false);
        if (!finished)
            return;
        // Paused, the engine may report a time after the landing: the pause's own report, or
        // mpv's paused time, which runs its output buffer (about 0.2 s) early. Neither is where
        // playback goes on from, so the position stands on the target until it goes on.
        const bool paused = !self->m_isPlaying;
        self->handlePlaybackTime(paused ? itemTarget : self->m_player.currentTime());
        if (self && self->m_seekGeneration == generation && paused && !self->m_isPlaying)
            self->m_holdsSoughtPosition = true;
    });
    if (m_telemetry) {
        if (const std::optional<PlaybackQueueEntry> entry = currentEntry())
            m_telemetry->playbackCheckpoint(*entry, m_playbackSessionID, m_position, m_duration);
    }
}

void PlayerController::skip(double seconds)
{
    if (!(m_duration > 0) || !std::isfinite(seconds))
        return;
    const double target = std::max(std::min(m_position + seconds, m_duration), 0.0);
    seek(target / m_duration);
}

void PlayerController::togglePlayPause()
{
    if (!m_current)
        return;
    // The user plays what is current: a mix that arrives later must not move away from it.
    cancelPendingResume();
    if (m_isFullPlaybackSession != m_hasFullPlaybackAccess())
        refreshPlaybackAccess();
    // Nothing loaded yet (after launch), or the last load failed: start the song afresh.
    if (!m_player.hasItem() || m_player.itemStatus() == AudioPlayer::ItemStatus::Failed) {
        startPlayback();
        return;
    }
    if (m_duration > 0 && m_position >= m_duration) {
        seek(0);
        setHasFinishedCurrent(false);
    } else if (!m_isPlaying && m_hasFinishedCurrent) {
        // Sought back into a closed session: it plays on under the watch of the window's end, or a
        // guest would hear past the preview while the progress stood still.
        setHasFinishedCurrent(false);
    }
    if (m_isPlaying) {
        pauseOutput();
    } else {
        m_holdsSoughtPosition = false;
        playOutput();
    }
    m_isPlaying = !m_isPlaying;
    Q_EMIT isPlayingChanged();
    publishPlaybackState();
    if (!m_isPlaying && m_telemetry) {
        if (const std::optional<PlaybackQueueEntry> entry = currentEntry())
            m_telemetry->playbackCheckpoint(*entry, m_playbackSessionID, m_position, m_duration);
    }
}

void PlayerController::setVolume(double volume)
{
    volume = std::isnan(volume) ? 0.0 : std::max(std::min(volume, 1.0), 0.0);
    assign(m_volume, volume, &PlayerController::volumeChanged);
    if (m_youtubeEngine)
        m_youtubeEngine->setVolume(m_volume);
    else
        m_player.setVolume(m_volume);
    m_nowPlaying.setVolume(m_volume);
}

void PlayerController::refreshPlaybackAccess()
{
    if (!m_current)
        return;
    const bool hasLocalFile = localAudioURL(m_current->id).has_value();
    const bool shouldBeFull = hasLocalFile || m_hasFullPlaybackAccess();
    if (shouldBeFull == m_isFullPlaybackSession) {
        updateRemoteCommandAvailability();
        return;
    }
    const bool wasPlaying = m_isPlaying;
    pauseOutput();
    configurePlaybackWindow(*m_current, hasLocalFile);
    m_holdsSoughtPosition = false;
    setPosition(0);
    setHasFinishedCurrent(false);
    setShowPlaybackAuthentication(false);
    if (m_youtubeEngine)
        m_youtubeEngine->seek(m_playbackStartSeconds);
    else
        m_player.seek(m_playbackStartSeconds);
    if (wasPlaying)
        playOutput();
    updateRemoteCommandAvailability();
    updateNowPlayingInfo();
}

void PlayerController::handleDidEnterBackground()
{
    if (m_hasFullPlaybackAccess() || !m_isPlaying)
        return;
    pauseOutput();
    setIsPlaying(false);
    if (m_telemetry) {
        if (const std::optional<PlaybackQueueEntry> entry = currentEntry())
            m_telemetry->playbackEnded(*entry, m_playbackSessionID, m_position, m_duration,
                                       PlaybackTerminalReason::backgrounded);
    }
    updateNowPlayingInfo();
}

double PlayerController::progress() const
{
    if (!(m_duration > 0))
        return 0;
    return std::max(std::min(m_position / m_duration, 1.0), 0.0);
}

QString PlayerController::formattedPosition() const
{
    return minutesAndSeconds(m_position);
}

QString PlayerController::formattedRemainingTime() const
{
    return u'-' + minutesAndSeconds(m_duration - m_position);
}

} // namespace tunora

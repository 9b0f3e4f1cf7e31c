// The player's state across launches: what is written to the user-defaults store after each
// change, and the restore at start, which rebuilds state but never loads or starts audio.

#include "PlayerController.h"
#include "YouTubeMediaEngine.h"

#include "AudioPlayer.h"
#include "JsonReadError.h"
#include "PersistedMixState.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "UserDefaults.h"

#include <algorithm>

namespace tunora {

namespace {

constexpr qsizetype kRecentlyPlayedLimit = 30;

// A stored document that does not read is ignored and left in place until its key is written
// again.
template<typename T>
std::optional<T> readStored(const UserDefaults &defaults, const QString &key)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    try {
        return StrictJsonReader::read<T>(*data);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace

void PlayerController::restore()
{
    assign(m_isShuffleEnabled, m_defaults.boolValue(shuffleKey).value_or(false),
           &PlayerController::isShuffleEnabledChanged);

    const std::optional<QString> repeat = m_defaults.string(repeatKey);
    setRepeatMode(repeatModeFromRawValue(repeat.value_or(QStringLiteral("off"))).value_or(RepeatMode::Off));

    assign(m_isAutoPlayEnabled, m_defaults.boolValue(autoPlayKey).value_or(true),
           &PlayerController::isAutoPlayEnabledChanged);

    configureRemoteCommands();

    if (auto history = readStored<QList<Song>>(m_defaults, recentlyPlayedKey))
        assign(m_recentlyPlayed, std::move(*history), &PlayerController::recentlyPlayedChanged);

    restoreQueue();
    restoreMixState();

    m_observer = connect(&m_player, &AudioPlayer::timeTicked, this, [this](double seconds) {
        // With a video engine attached, the audio player's clock is not the one playing.
        if (!m_youtubeEngine)
            handlePlaybackTime(seconds);
    });
    Q_EMIT observerChanged();
}

void PlayerController::restoreQueue()
{
    std::optional<QList<PlaybackQueueEntry>> entries = readStored<QList<PlaybackQueueEntry>>(m_defaults, queueKey);
    if (!entries || entries->isEmpty())
        return;
    setQueue(*entries);
    const qint64 stored = m_defaults.integer(queueIndexKey).value_or(0);
    setCurrentIndex(std::clamp<qint64>(stored, 0, m_queue.size() - 1));
    const Song song = m_queue[m_currentIndex].song;
    setCurrent(song);
    // Shows the song's window in the time texts; nothing is loaded until play.
    configurePlaybackWindow(song, false);
}

void PlayerController::restoreMixState()
{
    if (m_queue.isEmpty())
        return;
    const std::optional<PersistedMixState> mix = readStored<PersistedMixState>(m_defaults, mixKey);
    if (!mix)
        return;
    setIsMixMode(m_isAutoPlayEnabled && mix->isActive);
    setMixID(mix->mixID);
    setMixSeedSongID(mix->seedSongID);
    setMixSeenSongIDs(mix->seenSongIDs);
    setMixRecentSongIDs(mix->recentSongIDs);
}

void PlayerController::persistQueue()
{
    if (m_queue.isEmpty())
        m_defaults.remove(queueKey);
    else
        m_defaults.setData(queueKey, StrictJsonWriter::write(m_queue));
    m_defaults.setInteger(queueIndexKey, m_currentIndex);
    persistMixState();
    updateRemoteCommandAvailability();
}

void PlayerController::addToRecentlyPlayed(const Song &song)
{
    const Song played = song;
    // By id only: an older copy with stale details gives way to this one.
    m_recentlyPlayed.removeIf([&](const Song &earlier) { return earlier.id == played.id; });
    m_recentlyPlayed.prepend(played);
    if (m_recentlyPlayed.size() > kRecentlyPlayedLimit)
        m_recentlyPlayed.resize(kRecentlyPlayedLimit);
    Q_EMIT recentlyPlayedChanged();
    m_defaults.setData(recentlyPlayedKey, StrictJsonWriter::write(m_recentlyPlayed));
}

void PlayerController::persistMixState()
{
    if (!m_isMixMode || !m_mixSeedSongID) {
        m_defaults.remove(mixKey);
        return;
    }
    const PersistedMixState state{
        .isActive = true,
        .mixID = m_mixID,
        .seedSongID = *m_mixSeedSongID,
        .seenSongIDs = m_mixSeenSongIDs,
        .recentSongIDs = m_mixRecentSongIDs,
    };
    m_defaults.setData(mixKey, StrictJsonWriter::write(state));
}

void PlayerController::forgetListening()
{
    finishPlaybackSession(PlaybackTerminalReason::stopped);
    leaveMixMode();
    m_player.unload();
    setIsPlaying(false);
    setQueue({});
    setCurrentIndex(0);
    setCurrent(std::nullopt);
    setPosition(0);
    setDuration(0);
    if (!m_recentlyPlayed.isEmpty()) {
        m_recentlyPlayed.clear();
        Q_EMIT recentlyPlayedChanged();
    }
    for (const QString &key : {queueKey, queueIndexKey, mixKey, recentlyPlayedKey})
        m_defaults.remove(key);
    updateRemoteCommandAvailability();
    updateNowPlayingInfo();
}

} // namespace tunora

// The Auto Mix session: while autoplay is on, a queue started from a song or a list is a mix
// seeded by its first song, and the controller remembers which songs the mix has offered and
// played. Asking for more songs (the recommendations worker, or the ranking on this device when
// that fails) comes with the mix requests.

#include "PlayerController.h"

#include <QSet>

namespace tunora {

namespace {

constexpr qsizetype kMixRecentLimit = 10;

} // namespace

void PlayerController::startMixSession(const PlaybackQueueEntry &seed)
{
    const QString seedID = seed.song.id;
    if (m_mixTask)
        m_mixTask->request_stop();
    setMixTask(nullptr);
    incrementMixGeneration();
    setMixRetryAttempt(0);
    setResumeWhenMixArrives(false);
    setIsMixMode(m_isAutoPlayEnabled);
    // A mix and repeat exclude each other.
    if (m_isMixMode && m_repeatMode != RepeatMode::Off) {
        setRepeatMode(RepeatMode::Off);
        writeRepeatMode();
    }
    setIsMixLoading(false);
    setMixID(std::nullopt);
    if (m_isMixMode) {
        setMixSeedSongID(seedID);
        setMixSeenSongIDs({seedID});
        setMixRecentSongIDs({seedID});
    } else {
        setMixSeedSongID(std::nullopt);
        setMixSeenSongIDs({});
        setMixRecentSongIDs({});
    }
    persistMixState();
}

void PlayerController::leaveMixMode()
{
    if (!m_isMixMode && !m_mixID && !m_mixTask)
        return;
    if (m_mixTask)
        m_mixTask->request_stop();
    setMixTask(nullptr);
    // Whatever the stopped work still delivers is dropped by its generation.
    incrementMixGeneration();
    setIsMixMode(false);
    setIsMixLoading(false);
    setResumeWhenMixArrives(false);
    setMixID(std::nullopt);
    setMixSeedSongID(std::nullopt);
    setMixSeenSongIDs({});
    setMixRecentSongIDs({});
    persistMixState();
}

void PlayerController::recordMixPlay(const QString &songID)
{
    if (!m_isMixMode)
        return;
    const QString id = songID;
    if (!m_mixSeenSongIDs.contains(id)) {
        m_mixSeenSongIDs.append(id);
        Q_EMIT mixSeenSongIDsChanged();
    }
    m_mixRecentSongIDs.removeAll(id);
    m_mixRecentSongIDs.append(id);
    if (m_mixRecentSongIDs.size() > kMixRecentLimit)
        m_mixRecentSongIDs.remove(0, m_mixRecentSongIDs.size() - kMixRecentLimit);
    Q_EMIT mixRecentSongIDsChanged();
    persistMixState();
}

void PlayerController::requestMoreMixIfNeeded(bool force)
{
    // The mix requests arrive with the recommendations client.
    Q_UNUSED(force)
}

void PlayerController::requestMoreMixIfRunningLow()
{
    if (m_isMixMode)
        requestMoreMixIfNeeded(m_queue.size() - m_currentIndex < 6);
}

QList<Song> PlayerController::mixCandidates() const
{
    QList<Song> pool;
    if (m_catalogProvider)
        pool += m_catalogProvider();
    for (const PlaybackQueueEntry &entry : m_queue)
        pool.append(entry.song);
    pool += m_recentlyPlayed;
    if (m_downloadManager)
        pool += m_downloadManager->downloadedSongs();
    QSet<QString> seen;
    QList<Song> candidates;
    for (const Song &song : std::as_const(pool)) {
        if (!seen.contains(song.id)) {
            seen.insert(song.id);
            candidates.append(song);
        }
    }
    return candidates;
}

} // namespace tunora

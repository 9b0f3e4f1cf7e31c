// The Auto Mix session: while autoplay is on, a queue started from a song or a list is a mix
// seeded by its first song, and the controller remembers which songs the mix has offered and
// played. When the queue runs low it asks the recommendations worker for more, or ranks the songs
// this device knows when that fails, and appends what is new.

#include "PlayerController.h"

#include "LocalReasoningEngine.h"
#include "RecommendationsRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>

namespace tunora {

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kMixRecentLimit = 10;
// A request is due once this many entries or fewer remain, the current one included.
constexpr qsizetype kMixLowWater = 5;
constexpr qint64 kMixSongCount = 12;
// Waited before the next attempt when nothing could be found; the last one repeats.
constexpr std::array<std::chrono::milliseconds, 5> kMixRetryDelays{2s, 5s, 15s, 30s, 60s};

void printConsoleLine(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

void PlayerController::startMixSession(const PlaybackQueueEntry &seed)
{
    startMixSession(seed.song.id, {seed.song.id});
}

void PlayerController::startMixSession(const QString &seedID, const QStringList &seen)
{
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
        setMixSeenSongIDs(seen);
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

void PlayerController::cancelPendingResume()
{
    setResumeWhenMixArrives(false);
    m_keepErrorOnStart = false;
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

struct PlayerController::MixRequest {
    qint64 generation = 0;
    std::optional<QString> mixID;
    QString seedSongID;
    Song current;
    QStringList excludedSongIDs;
    QStringList recentSongIDs;
    Song seed;
    QList<Song> candidates;
};

void PlayerController::requestMoreMixIfNeeded(bool force)
{
    if (!m_isMixMode || !m_mixSeedSongID || !m_current)
        return;
    if (!force && m_queue.size() - m_currentIndex > kMixLowWater)
        return;
    // One request or retry wait at a time, whatever `force` says.
    if (m_mixTask)
        return;

    MixRequest request;
    request.generation = m_mixGeneration;
    QSet<QString> excluded;
    if (m_currentIndex >= 0 && m_currentIndex < m_queue.size()) {
        for (qsizetype i = m_currentIndex; i < m_queue.size(); ++i)
            excluded.insert(m_queue[i].song.id);
    }
    for (const QString &id : std::as_const(m_mixSeenSongIDs))
        excluded.insert(id);
    request.excludedSongIDs = QStringList(excluded.cbegin(), excluded.cend());
    request.recentSongIDs = m_mixRecentSongIDs;
    request.mixID = m_mixID;
    request.seedSongID = *m_mixSeedSongID;
    setIsMixLoading(true);
    const auto seedEntry = std::find_if(m_queue.cbegin(), m_queue.cend(), [&](const PlaybackQueueEntry &entry) {
        return entry.song.id == *m_mixSeedSongID;
    });
    request.seed = seedEntry != m_queue.cend() ? seedEntry->song : *m_current;
    request.candidates = mixCandidates();
    request.current = *m_current;

    auto task = std::make_shared<std::stop_source>();
    setMixTask(task);
    std::ignore = performMixRequest(this, std::move(request), task->get_token());
}

QCoro::Task<> PlayerController::performMixRequest(QPointer<PlayerController> self, MixRequest request,
                                                  std::stop_token stop)
{
    // Runs from the event loop, never inside the operation that asked: a delivery starts playback,
    // which may ask again.
    {
        Wakeup turn;
        turn.fireLater();
        co_await qCoro(&turn, &Wakeup::fired);
    }
    if (!self)
        co_return;

    std::optional<RecommendedMix> answer;
    RecommendationsRepository *repository = self->m_mixRepository;
    if (self->m_hasFullPlaybackAccess() && repository) {
        try {
            answer = co_await repository->mix(request.mixID, request.seedSongID, request.current.id,
                                              request.excludedSongIDs, request.recentSongIDs, kMixSongCount, stop);
        } catch (const std::exception &error) {
            printConsoleLine(QStringLiteral("[AutoMix] Remote AI mix unavailable: ") + QString::fromUtf8(error.what())
                             + QStringLiteral(". Falling back to on-device LocalReasoningEngine."));
        }
    }
    // Generation stamp: a newer session or the end of mix mode makes this answer stale.
    if (!self || stop.stop_requested() || request.generation != self->m_mixGeneration || !self->m_isMixMode)
        co_return;
    self->applyMix(request, std::move(answer));
}

void PlayerController::applyMix(const MixRequest &request, std::optional<RecommendedMix> answer)
{
    const qint64 attemptsBefore = m_mixRetryAttempt;
    QList<Song> songs;
    bool cycleReset = false;
    QString recommendationID;
    QString source;
    if (answer && !answer->songs.isEmpty()) {
        setMixTask(nullptr);
        setIsMixLoading(false);
        setMixRetryAttempt(0);
        setMixID(answer->mixID);
        songs = std::move(answer->songs);
        cycleReset = answer->cycleReset;
        recommendationID = answer->recommendationID;
        source = QStringLiteral("mix");
    } else {
        const LocalReasoningEngine::Ranking ranking = LocalReasoningEngine(m_random).rank(
            request.seed, request.current, request.candidates,
            QSet<QString>(request.excludedSongIDs.cbegin(), request.excludedSongIDs.cend()), request.recentSongIDs,
            kMixSongCount);
        setMixTask(nullptr);
        setIsMixLoading(false);
        if (ranking.songs.isEmpty()) {
            scheduleMixRetry(request.generation);
            return;
        }
        setMixRetryAttempt(0);
        songs = ranking.songs;
        cycleReset = ranking.cycleReset;
        recommendationID = QStringLiteral("local_reasoning");
        source = QStringLiteral("mix_local");
    }

    // After a cycle reset songs heard earlier may come again, only not those still ahead.
    qsizetype checkedFrom = 0;
    if (cycleReset) {
        QSet<QString> seen(m_mixRecentSongIDs.cbegin(), m_mixRecentSongIDs.cend());
        seen.insert(request.current.id);
        setMixSeenSongIDs(QStringList(seen.cbegin(), seen.cend()));
        if (m_currentIndex >= 0 && m_currentIndex < m_queue.size())
            checkedFrom = m_currentIndex;
    }
    QSet<QString> queued;
    for (qsizetype i = checkedFrom; i < m_queue.size(); ++i)
        queued.insert(m_queue[i].song.id);
    QList<PlaybackQueueEntry> added;
    for (const Song &song : std::as_const(songs)) {
        // An answer that names a song twice queues it once.
        if (!queued.contains(song.id)) {
            queued.insert(song.id);
            added.append(makeEntry(song, recommendationID, source));
        }
    }
    m_queue.append(added);
    Q_EMIT queueChanged();
    bool seenGrew = false;
    for (const PlaybackQueueEntry &entry : std::as_const(added)) {
        if (!m_mixSeenSongIDs.contains(entry.song.id)) {
            m_mixSeenSongIDs.append(entry.song.id);
            seenGrew = true;
        }
    }
    if (seenGrew)
        Q_EMIT mixSeenSongIDsChanged();
    persistQueue();

    if (!m_resumeWhenMixArrives)
        return;
    if (m_currentIndex + 1 < m_queue.size()) {
        setResumeWhenMixArrives(false);
        // The song waiting at the end may have been opened again since (an access change restarts
        // its window): its session ends before the next one starts.
        finishPlaybackSession(PlaybackTerminalReason::skipped);
        setCurrentIndex(m_currentIndex + 1);
        persistQueue();
        startPlayback(StartOrigin::queue);
    } else {
        // Playback stands at the end of the queue and nothing new came: ask again later, backing
        // off as after an empty ranking, instead of staying silent until some other trigger.
        setMixRetryAttempt(attemptsBefore);
        scheduleMixRetry(request.generation);
    }
}

void PlayerController::scheduleMixRetry(qint64 generation)
{
    const qint64 last = qint64(kMixRetryDelays.size()) - 1;
    const auto delay = kMixRetryDelays[std::size_t(std::min(m_mixRetryAttempt, last))];
    setMixRetryAttempt(m_mixRetryAttempt + 1);
    auto task = std::make_shared<std::stop_source>();
    setMixTask(task);
    std::ignore = waitForMixRetry(this, m_clock, delay, generation, task->get_token());
}

QCoro::Task<> PlayerController::waitForMixRetry(QPointer<PlayerController> self, Clock &clock,
                                                std::chrono::milliseconds delay, qint64 generation,
                                                std::stop_token stop)
{
    try {
        co_await clock.sleep(delay, stop);
    } catch (const Cancelled &) {
    }
    if (!self || stop.stop_requested() || generation != self->m_mixGeneration || !self->m_isMixMode)
        co_return;
    self->setMixTask(nullptr);
    self->requestMoreMixIfNeeded(true);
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

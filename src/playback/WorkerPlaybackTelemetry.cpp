#include "WorkerPlaybackTelemetry.h"

#include "AuthSession.h"
#include "PlaybackQueueEntry.h"
#include "SessionHTTPClient.h"
#include "StrictJsonWriter.h"
#include "URLSessionHTTPClient.h"
#include "UrlPath.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tunora {

namespace {

using namespace std::chrono_literals;

constexpr double checkpointInterval = 10;

QString terminalReasonText(PlaybackTerminalReason reason)
{
    switch (reason) {
    case PlaybackTerminalReason::completed: return QStringLiteral("completed");
    case PlaybackTerminalReason::skipped: return QStringLiteral("skipped");
    case PlaybackTerminalReason::next: return QStringLiteral("next");
    case PlaybackTerminalReason::replaced: return QStringLiteral("replaced");
    case PlaybackTerminalReason::stopped: return QStringLiteral("stopped");
    case PlaybackTerminalReason::backgrounded: return QStringLiteral("backgrounded");
    }
    return {};
}

QString closingEventType(PlaybackTerminalReason reason)
{
    switch (reason) {
    case PlaybackTerminalReason::completed: return QStringLiteral("complete");
    case PlaybackTerminalReason::next: return QStringLiteral("next");
    default: return QStringLiteral("skip");
    }
}

// Negative and NaN times count as 0; -0 too, so the wire never sees "-0".
double nonNegative(double seconds)
{
    return seconds > 0 ? seconds : 0;
}

// The body of one playback event; "playedRanges" and "timeSpent" repeat the position because the
// player tracks no ranges of its own.
struct PlaybackEvent {
    QString eventId;
    QString eventType;
    QString songId;
    QString sessionId;
    double position = 0;
    double duration = 0;
    double portion = 0;
    std::optional<QString> recommendationId;
    QString source;
    std::optional<QString> terminalReason;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("eventId", eventId);
        json.field("eventType", eventType);
        json.field("songId", songId);
        json.field("sessionId", sessionId);
        json.field("position", position);
        json.field("duration", duration);
        json.field("portion", portion);
        json.field("timeSpent", position);
        json.field("playedRanges", QList<QList<double>>{{0.0, position}});
        json.field("source", source);
        json.field("recommendationId", recommendationId);
        json.field("terminalReason", terminalReason);
    }

    // An infinite time has no JSON form.
    bool canBeWritten() const { return std::isfinite(position) && std::isfinite(duration); }
};

// Runs on its own once called (the caller drops the task); it owns copies of all it uses.
QCoro::Task<> sendPlaybackEvent(QUrl apiURL, std::shared_ptr<HTTPClient> client,
                                PlaybackEvent event, std::stop_token stop)
{
    try {
        // Personalisation belongs to a signed-in user; without one there is nobody to report for,
        // and nothing is sent.
        HttpRequest request;
        request.method = "POST";
        request.url = appendingPath(apiURL, u"api/personalization/playback");
        request.timeout = 10s;
        request.setHeader("Content-Type", "application/json");
        if (event.canBeWritten())
            request.body = StrictJsonWriter::write(event);
        co_await client->send(std::move(request), stop);
    } catch (...) {
        // Fire and forget: a lost event is not retried and nobody is told.
    }
}

} // namespace

WorkerPlaybackTelemetry::WorkerPlaybackTelemetry(QUrl apiURL, std::shared_ptr<AuthSession> auth)
    : m_apiURL(std::move(apiURL)),
      m_auth(auth),
      m_analytics(m_apiURL, std::move(auth)),
      m_client(std::make_shared<SessionHTTPClient>(m_auth, std::make_shared<URLSessionHTTPClient>(),
                                                   SessionHTTPClient::WithoutToken::Required))
{
}

WorkerPlaybackTelemetry::~WorkerPlaybackTelemetry()
{
    m_stop.request_stop();
}

void WorkerPlaybackTelemetry::playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID)
{
    m_lastPositions.insert(sessionID, 0);
    // QCoro tasks start at once and finish on their own when the task object is dropped.
    std::ignore = m_analytics.trackPlay(entry.song.id, QStringLiteral("play"), QStringLiteral("app"),
                                        m_stop.get_token());
    postPlaybackEvent(QStringLiteral("detail_view"), entry, sessionID, 0, 0, std::nullopt);
}

void WorkerPlaybackTelemetry::playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID,
                                                 double position, double duration)
{
    if (std::isnan(position))
        return;
    const double last = m_lastPositions.value(sessionID, 0);
    if (position >= last && position - last < checkpointInterval)
        return;
    m_lastPositions.insert(sessionID, position);
    postPlaybackEvent(QStringLiteral("playback_checkpoint"), entry, sessionID, position, duration, std::nullopt);
}

void WorkerPlaybackTelemetry::playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                                            double duration, PlaybackTerminalReason reason)
{
    m_lastPositions.remove(sessionID);
    postPlaybackEvent(closingEventType(reason), entry, sessionID, position, duration, reason);
}

void WorkerPlaybackTelemetry::postPlaybackEvent(const QString &eventType, const PlaybackQueueEntry &entry,
                                                const QUuid &sessionID, double position, double duration,
                                                std::optional<PlaybackTerminalReason> terminalReason)
{
    PlaybackEvent event;
    event.eventId = uuidText(QUuid::createUuid());
    event.eventType = eventType;
    event.songId = entry.song.id;
    event.sessionId = uuidText(sessionID);
    event.position = nonNegative(position);
    event.duration = nonNegative(duration);
    if (duration > 0) {
        // Written so that NaN and -0 both come out as 0.
        const double portion = position / duration;
        event.portion = portion > 0 ? std::min(portion, 1.0) : 0;
    }
    event.recommendationId = entry.recommendationID;
    event.source = entry.source;
    if (terminalReason)
        event.terminalReason = terminalReasonText(*terminalReason);

    std::ignore = sendPlaybackEvent(m_apiURL, m_client, std::move(event), m_stop.get_token());
}

} // namespace tunora

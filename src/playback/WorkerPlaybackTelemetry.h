#pragma once

#include "AnalyticsService.h"
#include "PlaybackTelemetry.h"

#include <QHash>
#include <QUrl>

#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

class AuthSession;
class HTTPClient;

// Reports the signed-in user's playback sessions to the web API for personalisation, and every
// session start as a play to its own analytics service. Each event travels in a task of its own:
// nothing is queued or retried, and every failure is dropped. Events of one session may therefore
// arrive in any order.
class WorkerPlaybackTelemetry final : public PlaybackTelemetry {
public:
    WorkerPlaybackTelemetry(QUrl apiURL, std::shared_ptr<AuthSession> auth);
    // Events still in flight are abandoned.
    ~WorkerPlaybackTelemetry() override;

    void playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID) override;
    // Reports once the position has moved on 10 seconds or more since the session's last report,
    // and at once when it moved back (a seek back).
    void playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                            double duration) override;
    void playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position, double duration,
                       PlaybackTerminalReason reason) override;

    const AnalyticsService &analytics() const { return m_analytics; }

private:
    void postPlaybackEvent(const QString &eventType, const PlaybackQueueEntry &entry, const QUuid &sessionID,
                           double position, double duration, std::optional<PlaybackTerminalReason> terminalReason);

    QUrl m_apiURL;
    std::shared_ptr<AuthSession> m_auth;
    AnalyticsService m_analytics;
    // Position of the last checkpoint reported for each open session.
    QHash<QUuid, double> m_lastPositions;
    std::shared_ptr<HTTPClient> m_client;
    std::stop_source m_stop;
};

} // namespace tunora

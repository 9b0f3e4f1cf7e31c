#pragma once

#include "ApiError.h"
#include "OrvoRealtimeRoute.h"
#include "SessionTokens.h"
#include "UserDirectory.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QSslSocket>
#include <QSet>
#include <QHttpServer>
#include <QWebSocket>
#include <QSqlDatabase>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace tunora::devserver {

// The backend platform's project under /orvo on the server's own port: its auth service
// (/orvo/auth), a data API with one table of notes (/orvo/data/rest/v1/notes) and two plain routes
// (/orvo/v1/whoami, /orvo/v1/echo), and object storage (/orvo/storage) whose bytes go to signed
// URLs on the same port. Accounts are the seed's users and those signed up here;
// tokens are HS256 and live on the server's "advance" clock.
class OrvoPlatform {
public:
    struct Settings {
        std::chrono::seconds tokenLifetime{900};
        // A new access token's first requests to the data API are refused with "jwk not found".
        int jwkLag = 0;
        // Every route answers 423 as a paused project does.
        bool paused = false;
    };

    OrvoPlatform(Settings settings, UserDirectory users);
    ~OrvoPlatform();

    void addRoutes(QHttpServer &server);
    // Also closes, with 1008, every realtime socket whose token has expired by then.
    void advanceClock(std::chrono::seconds by);
    // The realtime socket's gate, before QHttpServer sees the request: QHttpServer would hand
    // over a socket even after a refusal written in the route.
    std::optional<ApiError> realtimeRefusal(const QByteArray &target, const QByteArray &authorization);
    // Closes every realtime socket with 1001, as a restarting server does.
    void dropSockets();
    // Tests: keeps the realtime route's thread busy until released, to show the rest of the
    // server answering meanwhile; `held` is called on that thread as the hold begins. Sockets
    // upgraded meanwhile wait to be handed over until the release, behind whatever ended before.
    void holdRealtime(const std::function<void()> &held);
    void releaseRealtime();
    // Tests: the realtime route reads its sockets but serves nothing until released.
    void holdRealtimeServing() { m_realtime->holdServing(); }
    void releaseRealtimeServing() { m_realtime->releaseServing(); }
    // Tests: the realtime sockets open, and how many of them are senders not read from.
    using RealtimeCounts = OrvoRealtimeRoute::Counts;
    RealtimeCounts realtimeCounts();
    // Tests: the users each turn of the realtime route served, in order (see
    // OrvoRealtimeRoute::sharesServed()).
    QList<QStringList> realtimeSharesServed();
    // Where the signed storage URLs point.
    void setOrigin(const QUrl &origin) { m_origin = origin; }

private:
    struct Session {
        QString userId;
        bool active = true;
        // Why it ended: what its realtime sockets close with.
        QString endedWith;
    };
    struct RefreshToken {
        QString sessionId;
        qint64 issuedAt = 0;
        // Set once it was exchanged: the answer it got and when.
        std::optional<QByteArray> rotatedAnswer;
        qint64 rotatedAt = 0;
    };

    struct StoredObject {
        QString id;
        QString userId;
        QString bucket;
        QString filename;
        QString contentType;
        qint64 sizeBytes = 0;
        QString checksum;
        bool confirmed = false;
        std::optional<QByteArray> bytes;
        qint64 created = 0;
    };

    qint64 now() const;
    void acceptSockets(QHttpServer &server);
    // Main thread: moves an upgraded socket to the route's thread, once Qt's own calls on it here
    // have run.
    void handOver(const QPointer<QWebSocket> &from, const OrvoRealtimeRoute::Admission &admission,
                  const QList<OrvoRealtimeRoute::Incoming> &early);
    QHttpServerResponse storage(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse signedTransfer(const QString &id, const QHttpServerRequest &request);
    QUrl signedURL(const QByteArray &method, const QString &id, qint64 expires) const;
    QByteArray signature(const QByteArray &method, const QString &id, qint64 expires) const;
    // The caller's own object, else 404.
    StoredObject &ownObject(const QString &userId, const QString &id);
    QHttpServerResponse route(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse auth(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse notes(const QHttpServerRequest &request);
    QJsonObject issue(const UserDirectory::User &user, const QString &sessionId);
    // The caller's user id from a live access token; 401 otherwise.
    QString requireUser(const QHttpServerRequest &request, QString *sessionId = nullptr);
    void endSessionsOf(const QString &userId);
    // Why an upgrade the gate let through is refused after all: what ended since, or the place
    // among the user's sockets taken meanwhile.
    QString refusalReason(const std::optional<SessionTokens::Claims> &claims);

    Settings m_settings;
    UserDirectory m_users;
    // The server's clock, in seconds past the system's.
    qint64 m_offset = 0;
    std::unique_ptr<SessionTokens> m_tokens;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QByteArray, int> m_dataRequestsByToken;
    QString m_connection;
    QUrl m_origin;
    // The realtime route, on a thread of its own: the main thread only hands it sockets and
    // endings (see OrvoRealtimeRoute).
    std::unique_ptr<OrvoRealtimeRoute> m_realtime;
    // Main thread: sockets upgraded and still waiting to move, with what they delivered meanwhile;
    // the receiver of their connections until they move.
    QHash<QWebSocket *, std::shared_ptr<QList<OrvoRealtimeRoute::Incoming>>> m_waitingHandOver;
    std::unique_ptr<QObject> m_handOverContext = std::make_unique<QObject>();
    // Tests: while the route is held, upgraded sockets wait here before they move, so that what
    // ends meanwhile reaches the route ahead of them.
    bool m_handOversHeld = false;
    QList<std::function<void()>> m_heldHandOvers;
    QHash<QString, StoredObject> m_objects;
    qint64 m_objectsCreated = 0;
    QSet<QString> m_staleSignaturesIssued;
    // Signs the transfer URLs; a new one each start, so no URL outlives the server.
    QByteArray m_signingKey;
};

} // namespace tunora::devserver

#pragma once

#include "ApiError.h"
#include "SessionTokens.h"
#include "UserDirectory.h"

#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QSet>
#include <QHttpServer>
#include <QWebSocket>
#include <QSqlDatabase>
#include <QUrl>

#include <chrono>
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
    // Where the signed storage URLs point.
    void setOrigin(const QUrl &origin) { m_origin = origin; }

private:
    struct Session {
        QString userId;
        bool active = true;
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

    struct RealtimeSocket {
        QString userId;
        QString channel;
        qint64 expiresAt = 0;
        // The TLS connection under the web socket, where its encrypted queue waits.
        QPointer<QSslSocket> connection;
        // Closed for its queue: sent nothing more, aborted after a grace or when the budget needs it.
        bool closing = false;
        // Order of opening: among readers with equal queues, the earlier is served first.
        quint64 opened = 0;
    };

    qint64 now() const;
    void acceptSockets(QHttpServer &server);
    // Queues a text for every socket of the sender's user on its channel, those with the least
    // waiting first, holding all queues within the budget as each one grows.
    void broadcast(QWebSocket *sender, const QString &text);
    // Whether `bytes` more may wait on `socket`, given `total` waiting on all sockets (lowered when
    // closed readers are dropped to make room). When not, the socket is closed first.
    bool mayQueue(QWebSocket *socket, qint64 bytes, qint64 &total);
    // The open (or closed) socket with the most waiting, and how much; none when nothing waits.
    std::pair<QWebSocket *, qint64> largestQueue(bool closing) const;
    void closeSlowReader(QWebSocket *socket);
    // Ends the connection of a reader closed for its queue, with what the network takes of it.
    void dropClosedReader(QWebSocket *socket);
    qint64 queuedBytes(QWebSocket *socket) const;
    // What a message of `payload` bytes adds to the queue of `socket`, at most.
    static qint64 frameBytes(const QWebSocket *socket, qint64 payload);
    qint64 totalQueuedBytes() const;
    int socketsOfUser(const QString &userId) const;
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

    Settings m_settings;
    UserDirectory m_users;
    qint64 m_offset = 0;
    std::unique_ptr<SessionTokens> m_tokens;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QByteArray, int> m_dataRequestsByToken;
    QString m_connection;
    QUrl m_origin;
    QHash<QWebSocket *, RealtimeSocket> m_realtimeSockets;
    quint64 m_realtimeSocketsOpened = 0;
    QHash<QString, StoredObject> m_objects;
    qint64 m_objectsCreated = 0;
    QSet<QString> m_staleSignaturesIssued;
    // Signs the transfer URLs; a new one each start, so no URL outlives the server.
    QByteArray m_signingKey;
};

} // namespace tunora::devserver

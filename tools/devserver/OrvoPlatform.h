#pragma once

#include "ApiError.h"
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

#include <atomic>
#include <condition_variable>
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
    // server answering meanwhile; `held` is called on that thread as the hold begins.
    void holdRealtime(const std::function<void()> &held);
    void releaseRealtime();
    // Tests: the realtime sockets open, and how many of them are senders not read from.
    struct RealtimeCounts {
        int open = 0;
        int paused = 0;
    };
    RealtimeCounts realtimeCounts();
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
        QString sessionId;
        QString channel;
        qint64 expiresAt = 0;
        // The TLS connection under the web socket, where its encrypted queue waits.
        QPointer<QSslSocket> connection;
        // Closed (for its queue, or its session ended): sent nothing more, its messages ignored,
        // aborted after a grace or when the budget needs its queue.
        bool closing = false;
        // Still counted among its user's open sockets.
        bool counted = true;
        // Order of opening: among readers with equal queues, the earlier is served first.
        quint64 opened = 0;
        // When it last sent a message, in messages served; 0 if it never has.
        quint64 lastSent = 0;
        // Not read from while its own echoes wait: a sender that writes faster than it reads
        // waits in the network instead of falling behind until it is closed.
        bool paused = false;
        // What was queued for it, counted from its opening, and where each message it may not
        // have taken yet ends, with the number of the message served then.
        qint64 queuedTotal = 0;
        struct Pending {
            quint64 message = 0;
            qint64 start = 0;
            qint64 end = 0;
        };
        QList<Pending> pending;
        // What had been handed to the network for it when this turn of the route began, and
        // when the one before it did.
        qint64 offered = 0;
        qint64 offeredTurnBefore = 0;
        // What one turn of the route handed it at most, and the turn it counts: the TLS layer
        // encrypts a turn's frames in one go into a buffer it keeps, as large, until the
        // connection ends.
        qint64 largestTurnBytes = 0;
        qint64 turnBytes = 0;
        quint64 turn = 0;
    };

    // How far behind a reader is: since which message it has not taken what it was handed (the
    // route's turn, for one that has taken all it could), and how much of that it has not taken.
    struct Standing {
        quint64 since = 0;
        qint64 behind = 0;
    };

    // A message a socket delivered, served in its turn.
    struct Incoming {
        QPointer<QWebSocket> from;
        bool binary = false;
        QString text;
        QByteArray bytes;
    };
    // A socket upgraded on the main thread, moved to the route's and not yet taken in there, with
    // what it delivered before it moved.
    struct Arrival {
        QPointer<QWebSocket> socket;
        RealtimeSocket open;
        QList<Incoming> early;
    };

    qint64 now() const;
    void acceptSockets(QHttpServer &server);
    // Main thread: moves an upgraded socket to the route's thread.
    void handOver(const QPointer<QWebSocket> &from, RealtimeSocket open, const QList<Incoming> &early);
    // Route's thread, outside a turn: takes in the sockets handed over so far, their early
    // messages first in line.
    void takeArrivals();
    // Route's thread: queues a message and makes sure a turn will serve it.
    void enqueue(Incoming message);
    // Runs `work` as one turn of the realtime route, then serves what the sockets delivered.
    // Whatever they deliver meanwhile (a flush or a close reads them, and so re-enters the route)
    // waits and is served after it, in the order it came, so that nothing the route holds
    // changes under it.
    void routeTurn(const std::function<void()> &work);
    void receive(Incoming message);
    void serve(const Incoming &message);
    // Queues a text for every socket of the sender's user on its channel, those least behind
    // first, holding all queues within the budget as each one grows.
    void broadcast(QWebSocket *sender, const QString &text);
    // Whether `bytes` more may wait on `socket` within the per-socket and the overall bounds
    // (closed readers are dropped, and the readers furthest behind closed, to make room). When
    // not, the socket is closed first.
    bool mayQueue(QWebSocket *socket, qint64 bytes);
    // The closed socket that holds the most here, and how much; none when none holds anything.
    std::pair<QWebSocket *, qint64> largestClosedQueue() const;
    // The open socket furthest behind that holds something here, when it is further behind than
    // `than`; else `than`.
    QWebSocket *furthestBehind(QWebSocket *than);
    // How far behind `socket` is, as it stood when the route's turn first measured it.
    Standing standing(QWebSocket *socket);
    // Orders sockets by how far behind they are, the furthest greatest.
    std::tuple<qint64, qint64, qint64> rank(QWebSocket *socket);
    // Records `bytes` of the message being served as queued for `socket`.
    void queued(QWebSocket *socket, qint64 bytes);
    // Closes `socket` (1008, with `reason`); its connection ends after a grace.
    void closeReader(QWebSocket *socket, const QString &reason, const char *limit = "session");
    // Closes `socket` for falling behind (1008, "reader too slow"), or ends its connection at
    // once when its close frame could not reach it.
    void closeSlowReader(QWebSocket *socket, const char *limit);
    // Ends the connection of a closed reader, with what the network takes of it.
    void dropClosedReader(QWebSocket *socket);
    // Closes (1008, with `reason`) every open socket `ends` picks, on the route's thread after
    // every upgrade handed over before; `ends` runs there.
    void closeSockets(const std::function<bool(const RealtimeSocket &)> &ends, const QString &reason);
    // Why `socket` may no longer carry messages (its token expired), if it may not: checked
    // whenever it sends or is sent to. Sessions and accounts belong to the main thread, which
    // closes their sockets as they end.
    std::optional<QString> endedReason(const RealtimeSocket &socket);
    // What waits for `socket` in this process: its frames and their encryption.
    qint64 queuedBytes(QWebSocket *socket) const;
    // What `socket` holds in this process: its queue, and what its TLS layer keeps.
    qint64 heldBytes(QWebSocket *socket) const;
    // How far behind its reader is: what waits here, and what the network holds that the peer
    // has not taken.
    qint64 behindBytes(QWebSocket *socket) const;
    // What a message of `payload` bytes adds to the queue of `socket`, at most.
    static qint64 frameBytes(const QWebSocket *socket, qint64 payload);
    qint64 totalHeldBytes() const;
    int socketsOfUser(const QString &userId) const;
    // Takes `socket` out of its user's count of open sockets, once.
    void uncount(RealtimeSocket &socket);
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
    // Read by the route's thread too, for tokens that expire.
    std::atomic<qint64> m_offset = 0;
    std::unique_ptr<SessionTokens> m_tokens;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QByteArray, int> m_dataRequestsByToken;
    QString m_connection;
    QUrl m_origin;
    // The realtime route runs on a thread of its own, so that its fan-out and its sockets'
    // encryption never hold up the rest of the server: everything below up to m_socketContext
    // belongs to it, and the main thread reaches it only by invocations queued on m_socketContext.
    QThread m_realtimeThread;
    QHash<QWebSocket *, RealtimeSocket> m_realtimeSockets;
    quint64 m_realtimeSocketsOpened = 0;
    // What the sockets delivered during a turn of the route, served after it.
    QList<Incoming> m_incoming;
    bool m_inRouteTurn = false;
    bool m_serveScheduled = false;
    quint64 m_messagesServed = 0;
    quint64 m_routeTurns = 0;
    // The first message the current turn of the route serves.
    quint64 m_turnFirstMessage = 0;
    // How far behind each socket measured in this turn was when first measured.
    QHash<QWebSocket *, Standing> m_standings;
    // The receiver of every connection from a socket to the route: gone first when the platform
    // goes, so that no socket (one still waiting for its deletion too) calls into it after.
    std::unique_ptr<QObject> m_socketContext = std::make_unique<QObject>();
    // Open sockets per user, read by the main thread's gate: counted there at the upgrade,
    // uncounted by the route's thread as they close.
    mutable QMutex m_socketCountMutex;
    QHash<QString, int> m_socketCounts;
    // Handed over by the main thread, taken in by the route's.
    QMutex m_arrivalsMutex;
    QList<Arrival> m_arrivals;
    // Main thread: sockets upgraded and still waiting to move, with what they delivered meanwhile;
    // the receiver of their connections until they move.
    QHash<QWebSocket *, std::shared_ptr<QList<Incoming>>> m_waitingHandOver;
    std::unique_ptr<QObject> m_handOverContext = std::make_unique<QObject>();
    // Reads of paused senders resume as their queues go down, or their peers leave.
    QTimer *m_resumeTimer = nullptr;
    void pauseIfBehind(QWebSocket *sender);
    void resumeSenders();
    // What a test's hold of the route's thread waits for.
    QMutex m_holdMutex;
    bool m_holdReleased = false;
    std::condition_variable_any m_holdChanged;
    QHash<QString, StoredObject> m_objects;
    qint64 m_objectsCreated = 0;
    QSet<QString> m_staleSignaturesIssued;
    // Signs the transfer URLs; a new one each start, so no URL outlives the server.
    QByteArray m_signingKey;
};

} // namespace tunora::devserver

#include "OrvoPlatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace tunora::devserver {

namespace {

// The platform's message limit, the one its client refuses to send past: a frame the client
// lets through is never one the server drops the connection for.
constexpr qint64 maximumRealtimeMessageBytes = 1024 * 1024;
// What may wait unsent on one socket: a reader that stops reading is dropped past it, so that it
// cannot make the server hold every broadcast for it. Well above what one read of a busy sender
// can queue for a reader that keeps up.
constexpr qint64 maximumQueuedBytes = 16 * 1024 * 1024;
// What may wait unsent on all sockets together: past it the slowest readers are closed, largest
// queue first, so that many silent readers cannot each hold their own bound.
constexpr qint64 maximumTotalQueuedBytes = 48 * 1024 * 1024;
// Sockets one session may hold open at once.
constexpr int maximumSocketsPerSession = 64;
// A reader closed for its queue rarely reads its close frame (it waits behind that queue): its
// connection goes after this grace, or sooner when the budget needs its queue.
constexpr int slowReaderGraceMs = 2000;

// The TLS connection that carries `socket`: a child of one of the server's listeners.
QSslSocket *connectionOf(const QHttpServer &server, const QWebSocket *socket)
{
    for (const QTcpServer *listener : server.servers()) {
        for (QSslSocket *connection : listener->findChildren<QSslSocket *>()) {
            if (connection->peerPort() == socket->peerPort() && connection->peerAddress() == socket->peerAddress())
                return connection;
        }
    }
    return nullptr;
}

QByteArray bearerOf(const QByteArray &authorization)
{
    const QByteArray trimmed = authorization.trimmed();
    return trimmed.startsWith("Bearer ") ? trimmed.mid(7).trimmed() : QByteArray();
}

std::optional<QString> channelOf(const QUrl &url)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString channel = QUrlQuery(url).queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded);
    if (!pattern.match(channel).hasMatch())
        return std::nullopt;
    return channel;
}

} // namespace

std::optional<ApiError> OrvoPlatform::realtimeRefusal(const QByteArray &target, const QByteArray &authorization)
{
    const QUrl url(QString::fromLatin1(target));
    if (url.path() != QLatin1String("/orvo/realtime"))
        return ApiError(404, QJsonObject{{"message", "Not found"}});
    const auto claims = m_tokens->verify(bearerOf(authorization));
    if (!claims || !m_sessions.value(claims->sessionId).active || !m_users.byId(claims->userId))
        return ApiError(401, QJsonObject{{"message", "Invalid or expired token"}});
    if (!channelOf(url))
        return ApiError(400, QJsonObject{{"message", "The channel must be 1 to 64 of A-Z, a-z, 0-9, _ and -"}});
    if (socketsOfSession(claims->sessionId) >= maximumSocketsPerSession)
        return ApiError(429, QJsonObject{{"message", "Too many realtime sockets for this session"}});
    return std::nullopt;
}

int OrvoPlatform::socketsOfSession(const QString &sessionId) const
{
    int count = 0;
    for (const RealtimeSocket &open : m_realtimeSockets)
        count += open.sessionId == sessionId && !open.closing ? 1 : 0;
    return count;
}

qint64 OrvoPlatform::queuedBytes(QWebSocket *socket) const
{
    // Over TLS most of what waits is encrypted bytes in the connection, which the web socket does
    // not count.
    const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection;
    return socket->bytesToWrite() + (connection ? connection->encryptedBytesToWrite() : 0);
}

void OrvoPlatform::closeSlowReader(QWebSocket *socket)
{
    auto it = m_realtimeSockets.find(socket);
    if (it == m_realtimeSockets.end() || it->closing)
        return;
    it->closing = true;
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("reader too slow"));
    QTimer::singleShot(slowReaderGraceMs, socket, [socket] { socket->abort(); });
}

bool OrvoPlatform::mayQueue(QWebSocket *socket)
{
    const auto it = m_realtimeSockets.constFind(socket);
    if (it == m_realtimeSockets.cend() || it->closing)
        return false;
    if (queuedBytes(socket) <= maximumQueuedBytes)
        return true;
    // Its client reconnects; what waited for it goes with the socket.
    closeSlowReader(socket);
    return false;
}

void OrvoPlatform::keepQueuesInBudget()
{
    // Closed readers count until they are gone: their queues are still held.
    QList<std::pair<qint64, QWebSocket *>> queues;
    qint64 total = 0;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        const qint64 queued = queuedBytes(it.key());
        total += queued;
        queues.append({queued, it.key()});
    }
    if (total <= maximumTotalQueuedBytes)
        return;
    std::sort(queues.begin(), queues.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[queued, socket] : queues) {
        if (total <= maximumTotalQueuedBytes)
            break;
        // A reader already closed had its chance at its close frame: its queue goes now.
        if (m_realtimeSockets.value(socket).closing)
            socket->abort();
        else
            closeSlowReader(socket);
        total -= queued;
    }
}

void OrvoPlatform::acceptSockets(QHttpServer &server)
{
    // Taken with its responder and answered with nothing, the request is upgraded.
    server.route("/orvo/realtime", [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    QObject::connect(&server, &QAbstractHttpServer::newWebSocketConnection, &server, [this, &server] {
        while (server.hasPendingWebSocketConnections()) {
            QWebSocket *socket = server.nextPendingWebSocketConnection().release();
            const QNetworkRequest request = socket->request();
            const auto claims = m_tokens->verify(bearerOf(request.rawHeader("Authorization")));
            const std::optional<QString> channel = channelOf(request.url());
            // The gate counted before the upgrade; upgrades under way at once are counted here.
            if (!claims || !channel || socketsOfSession(claims->sessionId) >= maximumSocketsPerSession) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket->deleteLater();
                continue;
            }
            m_realtimeSockets.insert(socket, RealtimeSocket{claims->userId, claims->sessionId, *channel, claims->expiresAt,
                                                            connectionOf(server, socket)});
            // The frame limit too: a frame over it is refused at its header, before its body is read.
            socket->setMaxAllowedIncomingMessageSize(maximumRealtimeMessageBytes);
            socket->setMaxAllowedIncomingFrameSize(maximumRealtimeMessageBytes);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString &text) {
                const RealtimeSocket sender = m_realtimeSockets.value(socket);
                // Dropping a socket removes it from the map: the receivers are chosen first.
                QList<QPointer<QWebSocket>> receivers;
                for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
                    if (it->userId == sender.userId && it->channel == sender.channel)
                        receivers.append(it.key());
                }
                for (const QPointer<QWebSocket> &receiver : receivers) {
                    if (receiver && mayQueue(receiver))
                        receiver->sendTextMessage(text);
                }
                keepQueuesInBudget();
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket](const QByteArray &bytes) {
                if (mayQueue(socket))
                    socket->sendBinaryMessage(bytes);
                keepQueuesInBudget();
            });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                m_realtimeSockets.remove(socket);
                socket->deleteLater();
            });
            socket->sendTextMessage(QStringLiteral(R"({"type":"welcome"})"));
        }
    });
}

void OrvoPlatform::advanceClock(std::chrono::seconds by)
{
    m_offset += by.count();
    // A socket may be gone from the map as soon as it is closed: the expired ones are chosen first.
    QList<QWebSocket *> expired;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (it->expiresAt <= now())
            expired.append(it.key());
    }
    for (QWebSocket *socket : expired)
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("token expired"));
}

void OrvoPlatform::dropSockets()
{
    const QList<QWebSocket *> sockets = m_realtimeSockets.keys();
    for (QWebSocket *socket : sockets)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

} // namespace tunora::devserver

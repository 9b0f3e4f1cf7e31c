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
// What may wait unsent on all sockets together, checked as each reader's queue grows: a reader
// whose next message would pass it is closed instead, so that many silent readers cannot each
// hold their own bound.
constexpr qint64 maximumTotalQueuedBytes = 48 * 1024 * 1024;
// Sockets one user may hold open at once, whatever the sessions they were opened with: a user
// signs in as often as they like.
constexpr int maximumSocketsPerUser = 64;
// A server frame's header, at most; the budget counts them with the payload.
constexpr qint64 frameHeaderBytes = 10;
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
    if (socketsOfUser(claims->userId) >= maximumSocketsPerUser)
        return ApiError(429, QJsonObject{{"message", "Too many realtime sockets for this user"}});
    return std::nullopt;
}

int OrvoPlatform::socketsOfUser(const QString &userId) const
{
    int count = 0;
    for (const RealtimeSocket &open : m_realtimeSockets)
        count += open.userId == userId && !open.closing ? 1 : 0;
    return count;
}

qint64 OrvoPlatform::queuedBytes(QWebSocket *socket) const
{
    // Over TLS most of what waits is encrypted bytes in the connection, which the web socket does
    // not count.
    const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection;
    return socket->bytesToWrite() + (connection ? connection->encryptedBytesToWrite() : 0);
}

qint64 OrvoPlatform::frameBytes(const QWebSocket *socket, qint64 payload)
{
    // A message goes out in frames of at most the socket's outgoing size, each with its header.
    const qint64 frameSize = qint64(socket->outgoingFrameSize());
    const qint64 frames = std::max<qint64>(1, (payload + frameSize - 1) / frameSize);
    return payload + frames * frameHeaderBytes;
}

qint64 OrvoPlatform::totalQueuedBytes() const
{
    // Closed readers count until they are gone: their queues are still held.
    qint64 total = 0;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it)
        total += queuedBytes(it.key());
    return total;
}

void OrvoPlatform::closeSlowReader(QWebSocket *socket)
{
    auto it = m_realtimeSockets.find(socket);
    if (it == m_realtimeSockets.end() || it->closing)
        return;
    it->closing = true;
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("reader too slow"));
    QTimer::singleShot(slowReaderGraceMs, socket, [this, socket] { dropClosedReader(socket); });
}

void OrvoPlatform::dropClosedReader(QWebSocket *socket)
{
    const auto it = m_realtimeSockets.constFind(socket);
    if (it == m_realtimeSockets.cend())
        return;
    // Its close frame may still wait for the event loop to encrypt and write it; a reader whose
    // buffers have room gets it before the connection ends, and learns why.
    if (it->connection)
        it->connection->flush();
    // Its queue is freed with the socket, which no longer counts.
    m_realtimeSockets.erase(it);
    socket->abort();
    socket->deleteLater();
}

std::pair<QWebSocket *, qint64> OrvoPlatform::largestQueue(bool closing) const
{
    std::pair<QWebSocket *, qint64> largest{nullptr, 0};
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        const qint64 queued = it->closing == closing ? queuedBytes(it.key()) : 0;
        if (queued > largest.second)
            largest = {it.key(), queued};
    }
    return largest;
}

bool OrvoPlatform::mayQueue(QWebSocket *socket, qint64 bytes, qint64 &total)
{
    if (!m_realtimeSockets.contains(socket) || m_realtimeSockets.value(socket).closing)
        return false;
    const qint64 queued = queuedBytes(socket);
    // Its client reconnects; what waited for it goes with the socket.
    if (queued + bytes > maximumQueuedBytes) {
        closeSlowReader(socket);
        return false;
    }
    while (total + bytes > maximumTotalQueuedBytes) {
        // A reader already closed had its chance at its close frame: its queue goes first.
        if (const auto [closed, closedQueue] = largestQueue(true); closed) {
            dropClosedReader(closed);
            total -= closedQueue;
            continue;
        }
        // Then the reader furthest behind, when it is further behind than this one would be.
        const auto [slowest, slowestQueue] = largestQueue(false);
        if (!slowest || slowestQueue <= queued + bytes)
            break;
        closeSlowReader(slowest);
    }
    if (total + bytes > maximumTotalQueuedBytes) {
        closeSlowReader(socket);
        return false;
    }
    return true;
}

void OrvoPlatform::broadcast(QWebSocket *sender, const QString &text)
{
    const RealtimeSocket from = m_realtimeSockets.value(sender);
    // Readers that keep up have little waiting and are served before those that fall behind, so
    // that the budget closes the slow ones; equal queues go in the order the sockets opened.
    struct Receiver {
        qint64 queued;
        quint64 opened;
        QPointer<QWebSocket> socket;
    };
    QList<Receiver> receivers;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (it->userId == from.userId && it->channel == from.channel && !it->closing)
            receivers.append({queuedBytes(it.key()), it->opened, it.key()});
    }
    std::sort(receivers.begin(), receivers.end(), [](const Receiver &a, const Receiver &b) {
        return std::pair(a.queued, a.opened) < std::pair(b.queued, b.opened);
    });
    const qint64 bytes = frameBytes(sender, QStringView(text).toUtf8().size());
    qint64 total = totalQueuedBytes();
    // Closing a reader may drop another from the map; the pointers tell which are gone.
    for (const Receiver &receiver : receivers) {
        if (!receiver.socket || !mayQueue(receiver.socket, bytes, total))
            continue;
        const qint64 before = queuedBytes(receiver.socket);
        receiver.socket->sendTextMessage(text);
        total += queuedBytes(receiver.socket) - before;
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
            if (!claims || !channel || socketsOfUser(claims->userId) >= maximumSocketsPerUser) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket->deleteLater();
                continue;
            }
            m_realtimeSockets.insert(socket, RealtimeSocket{claims->userId, *channel, claims->expiresAt, connectionOf(server, socket),
                                                            false, ++m_realtimeSocketsOpened});
            // The frame limit too: a frame over it is refused at its header, before its body is read.
            socket->setMaxAllowedIncomingMessageSize(maximumRealtimeMessageBytes);
            socket->setMaxAllowedIncomingFrameSize(maximumRealtimeMessageBytes);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, socket](const QString &text) { broadcast(socket, text); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket](const QByteArray &bytes) {
                qint64 total = totalQueuedBytes();
                if (mayQueue(socket, frameBytes(socket, bytes.size()), total))
                    socket->sendBinaryMessage(bytes);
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

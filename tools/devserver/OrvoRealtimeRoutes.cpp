#include "OrvoPlatform.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <tuple>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace tunora::devserver {

namespace {

// The platform's message limit, the one its client refuses to send past: a frame the client
// lets through is never one the server drops the connection for.
constexpr qint64 maximumRealtimeMessageBytes = 1024 * 1024;
// How far one reader may fall behind (what waits here and in the network): a reader that stops
// reading is dropped past it, so that it cannot make the server hold every broadcast for it. Well above what one read of a busy sender
// can queue for a reader that keeps up.
constexpr qint64 maximumQueuedBytes = 16 * 1024 * 1024;
// What may wait unsent on all sockets together, checked as each reader's queue grows: a reader
// whose next message would pass it is closed instead, so that many silent readers cannot each
// hold their own bound.
constexpr qint64 maximumTotalQueuedBytes = 48 * 1024 * 1024;
// What the server reads of a socket ahead of serving it: one message of the largest kind and a little.
constexpr qint64 incomingBufferBytes = maximumRealtimeMessageBytes + 64 * 1024;
// Sockets one user may hold open at once, whatever the sessions they were opened with: a user
// signs in as often as they like.
constexpr int maximumSocketsPerUser = 64;
// A server frame's header, at most; the budget counts them with the payload.
constexpr qint64 frameHeaderBytes = 10;
// A reader closed rarely reads its close frame when it waits behind a queue: its connection goes
// after this grace, or sooner when the budget needs its queue.
constexpr int closedReaderGraceMs = 2000;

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

qint64 OrvoPlatform::behindBytes(QWebSocket *socket) const
{
    // A reader that stops reading fills the kernel's send buffer first, before anything waits
    // here: counted, it tells that reader from one whose last message is merely not written yet.
    const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection;
    int unsent = 0;
    if (connection && connection->socketDescriptor() >= 0 && ::ioctl(int(connection->socketDescriptor()), SIOCOUTQ, &unsent) != 0)
        unsent = 0;
    return queuedBytes(socket) + unsent;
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

void OrvoPlatform::routeTurn(const std::function<void()> &work)
{
    if (m_inRouteTurn) {
        work();
        return;
    }
    m_inRouteTurn = true;
    const auto done = qScopeGuard([this] {
        m_inRouteTurn = false;
        m_behindAtTurnStart.clear();
    });
    work();
    while (!m_incoming.isEmpty()) {
        const Incoming next = m_incoming.takeFirst();
        serve(next);
    }
}

void OrvoPlatform::receive(Incoming message)
{
    m_incoming.append(std::move(message));
    // Served from the event loop, never inside the socket's own delivery: a flush of the sender
    // there would read into the frame its socket is still parsing.
    if (std::exchange(m_serveScheduled, true))
        return;
    QMetaObject::invokeMethod(m_socketContext.get(), [this] {
        m_serveScheduled = false;
        routeTurn([] {});
    }, Qt::QueuedConnection);
}

std::optional<QString> OrvoPlatform::endedReason(const RealtimeSocket &socket)
{
    if (!m_users.byId(socket.userId))
        return QStringLiteral("account deleted");
    if (!m_sessions.value(socket.sessionId).active)
        return QStringLiteral("session ended");
    if (socket.expiresAt <= now())
        return QStringLiteral("token expired");
    return std::nullopt;
}

void OrvoPlatform::serve(const Incoming &message)
{
    if (!message.from)
        return;
    const auto found = m_realtimeSockets.constFind(message.from);
    // A socket closed already sends nothing more; one dropped is gone.
    if (found == m_realtimeSockets.cend() || found->closing)
        return;
    if (const std::optional<QString> reason = endedReason(*found)) {
        closeReader(message.from, *reason);
        return;
    }
    m_realtimeSockets[message.from].lastSent = ++m_messagesServed;
    if (!message.binary) {
        broadcast(message.from, message.text);
        return;
    }
    if (const qint64 bytes = frameBytes(message.from, message.bytes.size()); mayQueue(message.from, bytes)) {
        standing(message.from); // measured before this message counts as its last
        m_realtimeSockets[message.from].lastQueuedBytes = bytes;
        message.from->sendBinaryMessage(message.bytes);
    }
}

void OrvoPlatform::closeSockets(const std::function<bool(const RealtimeSocket &)> &ends, const QString &reason)
{
    // Closing may drop any socket from the map: the ones to close are chosen first.
    QList<QPointer<QWebSocket>> chosen;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (!it->closing && ends(*it))
            chosen.append(it.key());
    }
    routeTurn([&] {
        for (const QPointer<QWebSocket> &socket : chosen) {
            if (socket)
                closeReader(socket, reason);
        }
    });
}

void OrvoPlatform::closeReader(QWebSocket *socket, const QString &reason)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end() || found->closing)
        return;
    found->closing = true;
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    QTimer::singleShot(closedReaderGraceMs, m_socketContext.get(), [this, socket = QPointer<QWebSocket>(socket)] {
        if (socket)
            routeTurn([&] { dropClosedReader(socket); });
    });
}

void OrvoPlatform::dropClosedReader(QWebSocket *socket)
{
    const auto found = m_realtimeSockets.find(socket);
    if (found == m_realtimeSockets.end())
        return;
    const QPointer<QSslSocket> connection = found->connection;
    // Gone from the map (and its queue no longer counted) before anything reads the socket.
    m_realtimeSockets.erase(found);
    // Its close frame may still wait for the event loop to encrypt and write it; a reader whose
    // buffers have room gets it before the connection ends, and learns why.
    if (connection)
        connection->flush();
    socket->abort();
    socket->deleteLater();
}

std::pair<QWebSocket *, qint64> OrvoPlatform::largestClosedQueue() const
{
    std::pair<QWebSocket *, qint64> largest{nullptr, 0};
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        const qint64 queued = it->closing ? queuedBytes(it.key()) : 0;
        if (queued > largest.second)
            largest = {it.key(), queued};
    }
    return largest;
}

std::pair<qint64, qint64> OrvoPlatform::standing(QWebSocket *socket) const
{
    // As it stood when first measured in this turn: what the turn queued for it, it has had no
    // chance to take yet.
    auto before = m_behindAtTurnStart.find(socket);
    if (before == m_behindAtTurnStart.end())
        before = m_behindAtTurnStart.insert(socket, {behindBytes(socket), m_realtimeSockets.value(socket).lastQueuedBytes});
    return *before;
}

std::pair<qint64, qint64> OrvoPlatform::rank(QWebSocket *socket, bool lastOnTheWay) const
{
    // In steps, so that what the kernel happened to take of the last message decides nothing;
    // among equals the one that sent least lately is behind (one that writes is there).
    constexpr qint64 step = 64 * 1024;
    const auto [behind, last] = standing(socket);
    const qint64 counted = lastOnTheWay ? std::max<qint64>(0, behind - last) : behind;
    return {counted / step, -qint64(m_realtimeSockets.value(socket).lastSent)};
}

QWebSocket *OrvoPlatform::furthestBehind(QWebSocket *than) const
{
    // Only a reader that holds something here frees anything when it goes.
    QWebSocket *furthest = than;
    // A reader offered nothing yet is behind by nothing: against it, no reader counts the message
    // it was sent last, which one that keeps up has on the way.
    const bool fresh = m_realtimeSockets.value(than).lastQueuedBytes == 0;
    std::pair<qint64, qint64> behind = rank(than, fresh);
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (it->closing || it.key() == than || queuedBytes(it.key()) == 0)
            continue;
        if (const auto other = rank(it.key(), fresh); other > behind) {
            furthest = it.key();
            behind = other;
        }
    }
    return furthest;
}

bool OrvoPlatform::mayQueue(QWebSocket *socket, qint64 bytes)
{
    if (!m_realtimeSockets.contains(socket) || m_realtimeSockets.value(socket).closing)
        return false;
    // Its client reconnects; what waited for it goes with the socket. Behind by that much, it is
    // too slow wherever the bytes wait.
    if (behindBytes(socket) + bytes > maximumQueuedBytes) {
        closeReader(socket, QStringLiteral("reader too slow"));
        return false;
    }
    // Measured afresh each time: closing or dropping a reader frees a queue, or moves it into the
    // network, by amounts known only after.
    while (totalQueuedBytes() + bytes > maximumTotalQueuedBytes) {
        // A reader already closed had its chance at its close frame: its queue goes first.
        if (QWebSocket *const closed = largestClosedQueue().first) {
            dropClosedReader(closed);
            continue;
        }
        // Then the reader furthest behind, by what it has not taken: this one only when no
        // other is further behind than it already is, so that one that reads never goes for
        // one that does not.
        QWebSocket *const slowest = furthestBehind(socket);
        if (slowest == socket)
            break;
        closeReader(slowest, QStringLiteral("reader too slow"));
    }
    if (totalQueuedBytes() + bytes > maximumTotalQueuedBytes) {
        closeReader(socket, QStringLiteral("reader too slow"));
        return false;
    }
    return true;
}

void OrvoPlatform::broadcast(QWebSocket *sender, const QString &text)
{
    const RealtimeSocket from = m_realtimeSockets.value(sender);
    // Readers least behind are served first, so that the budget closes the slow ones; among equal
    // ones the sender first (it is there: it just wrote), then in the order the sockets opened.
    // A reader whose session ended is closed instead.
    struct Receiver {
        qint64 behind;
        bool other;
        quint64 opened;
        QPointer<QWebSocket> socket;
    };
    QList<QPointer<QWebSocket>> chosen;
    for (auto it = m_realtimeSockets.cbegin(); it != m_realtimeSockets.cend(); ++it) {
        if (it->userId == from.userId && it->channel == from.channel && !it->closing)
            chosen.append(it.key());
    }
    // What earlier messages left here goes to the network first: a reader that reads takes it
    // there, one that does not leaves it waiting, and that tells them apart.
    for (const QPointer<QWebSocket> &socket : chosen) {
        if (socket && m_realtimeSockets.contains(socket)) {
            if (const QPointer<QSslSocket> connection = m_realtimeSockets.value(socket).connection)
                connection->flush();
        }
    }
    QList<Receiver> receivers;
    for (const QPointer<QWebSocket> &socket : chosen) {
        if (socket && m_realtimeSockets.contains(socket))
            receivers.append({behindBytes(socket), socket != sender, m_realtimeSockets.value(socket).opened, socket});
    }
    std::sort(receivers.begin(), receivers.end(), [](const Receiver &a, const Receiver &b) {
        return std::tuple(a.behind, a.other, a.opened) < std::tuple(b.behind, b.other, b.opened);
    });
    // A reader that has this message waiting is not behind for it: it is measured as it stood.
    for (const Receiver &receiver : receivers) {
        if (!m_behindAtTurnStart.contains(receiver.socket))
            m_behindAtTurnStart.insert(receiver.socket, {receiver.behind, m_realtimeSockets.value(receiver.socket).lastQueuedBytes});
    }
    const qint64 bytes = frameBytes(sender, QStringView(text).toUtf8().size());
    // Closing a reader may drop another from the map; the pointers and the map tell which are gone.
    for (const Receiver &receiver : receivers) {
        if (!receiver.socket || !m_realtimeSockets.contains(receiver.socket))
            continue;
        if (const std::optional<QString> reason = endedReason(m_realtimeSockets.value(receiver.socket))) {
            closeReader(receiver.socket, *reason);
            continue;
        }
        if (mayQueue(receiver.socket, bytes)) {
            m_realtimeSockets[receiver.socket].lastQueuedBytes = bytes;
            receiver.socket->sendTextMessage(text);
        }
    }
}

void OrvoPlatform::acceptSockets(QHttpServer &server)
{
    // Taken with its responder and answered with nothing, the request is upgraded.
    server.route("/orvo/realtime", [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    QObject::connect(&server, &QAbstractHttpServer::newWebSocketConnection, m_socketContext.get(), [this, &server] {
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
            m_realtimeSockets.insert(socket, RealtimeSocket{claims->userId, claims->sessionId, *channel, claims->expiresAt,
                                                            connectionOf(server, socket), false, ++m_realtimeSocketsOpened});
            // The frame limit too: a frame over it is refused at its header, before its body is read.
            socket->setMaxAllowedIncomingMessageSize(maximumRealtimeMessageBytes);
            socket->setMaxAllowedIncomingFrameSize(maximumRealtimeMessageBytes);
            // What a sender may have read ahead of the route: a flood waits in the network, not here.
            socket->setReadBufferSize(incomingBufferBytes);
            const QPointer<QWebSocket> from(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, m_socketContext.get(),
                             [this, from](const QString &text) { receive({from, false, text, {}}); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_socketContext.get(),
                             [this, from](const QByteArray &bytes) { receive({from, true, {}, bytes}); });
            QObject::connect(socket, &QWebSocket::disconnected, m_socketContext.get(), [this, socket] {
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
    closeSockets([this](const RealtimeSocket &open) { return open.expiresAt <= now(); }, QStringLiteral("token expired"));
}

void OrvoPlatform::dropSockets()
{
    const QList<QPointer<QWebSocket>> sockets(m_realtimeSockets.keyBegin(), m_realtimeSockets.keyEnd());
    routeTurn([&] {
        for (const QPointer<QWebSocket> &socket : sockets) {
            if (socket && m_realtimeSockets.contains(socket))
                socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        }
    });
}

} // namespace tunora::devserver

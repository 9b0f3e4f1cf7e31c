#include "OrvoPlatform.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrlQuery>

namespace tunora::devserver {

// The realtime route's main-thread side: the gate, the upgrade, and the hand-over of each socket
// and of what ends to the route's own thread (OrvoRealtimeRoute).

namespace {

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
    if (m_realtime->socketCounts().of(claims->userId) >= OrvoRealtimeRoute::maximumSocketsPerUser)
        return ApiError(429, QJsonObject{{"message", "Too many realtime sockets for this user"}});
    return std::nullopt;
}

QString OrvoPlatform::refusalReason(const std::optional<SessionTokens::Claims> &claims)
{
    // The gate let its token through a moment ago: it has expired since.
    if (!claims)
        return QStringLiteral("token expired");
    if (!m_users.byId(claims->userId))
        return QStringLiteral("account deleted");
    if (const Session session = m_sessions.value(claims->sessionId); !session.active)
        return session.endedWith.isEmpty() ? QStringLiteral("session ended") : session.endedWith;
    return QStringLiteral("Too many realtime sockets for this user");
}

void OrvoPlatform::acceptSockets(QHttpServer &server)
{
    // Taken with its responder and answered with nothing, the request is upgraded.
    server.route("/orvo/realtime", [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    // The upgrade happens here, on the main thread; the socket then goes to the route's thread.
    QObject::connect(&server, &QAbstractHttpServer::newWebSocketConnection, &server, [this, &server] {
        while (server.hasPendingWebSocketConnections()) {
            QWebSocket *socket = server.nextPendingWebSocketConnection().release();
            const QNetworkRequest request = socket->request();
            const auto claims = m_tokens->verify(bearerOf(request.rawHeader("Authorization")));
            const std::optional<QString> channel = channelOf(request.url());
            // The gate counted before the upgrade; upgrades under way at once are counted here.
            // Whatever ends from here on reaches the route before the socket does, or finds it there.
            const bool admitted = claims && channel && m_sessions.value(claims->sessionId).active
                && m_users.byId(claims->userId) && m_realtime->socketCounts().take(claims->userId);
            if (!admitted) {
                // Qt's websocket server may still have calls queued here that read the connection
                // (see below): it is closed after them, with the reason its siblings get.
                QMetaObject::invokeMethod(m_handOverContext.get(), [socket = QPointer<QWebSocket>(socket),
                                                                    reason = refusalReason(claims)] {
                    if (!socket)
                        return;
                    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
                    socket->deleteLater();
                }, Qt::QueuedConnection);
                continue;
            }
            // The frame limit too: a frame over it is refused at its header, before its body is read.
            socket->setMaxAllowedIncomingMessageSize(OrvoRealtimeRoute::maximumMessageBytes);
            socket->setMaxAllowedIncomingFrameSize(OrvoRealtimeRoute::maximumMessageBytes);
            // What a sender may have read ahead of the route: a flood waits in the network, not here;
            // the route lets a few of its user's sockets read a large frame further.
            socket->setReadBufferSize(OrvoRealtimeRoute::readAheadBytes);
            // Qt's websocket server may still have calls queued on this thread that read the
            // connection (one for each time it was told data had come before the upgrade): the
            // socket moves after them. What it delivers until then is kept, in order.
            auto early = std::make_shared<QList<OrvoRealtimeRoute::Incoming>>();
            const QPointer<QWebSocket> from(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, m_handOverContext.get(),
                             [early, from](const QString &text) { early->append({from, false, text, {}}); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_handOverContext.get(),
                             [early, from](const QByteArray &bytes) { early->append({from, true, {}, bytes}); });
            m_waitingHandOver.insert(socket, early);
            const OrvoRealtimeRoute::Admission admission{claims->userId, claims->sessionId, *channel, claims->expiresAt,
                                                         connectionOf(server, socket), m_realtime->admit()};
            QMetaObject::invokeMethod(m_handOverContext.get(), [this, from, admission, early] {
                const auto handOverNow = [this, from, admission, early] {
                    m_waitingHandOver.remove(from.get());
                    handOver(from, admission, *early);
                };
                if (m_handOversHeld)
                    m_heldHandOvers.append(handOverNow);
                else
                    handOverNow();
            }, Qt::QueuedConnection);
        }
    });
}

void OrvoPlatform::handOver(const QPointer<QWebSocket> &from, const OrvoRealtimeRoute::Admission &admission,
                            const QList<OrvoRealtimeRoute::Incoming> &early)
{
    QWebSocket *socket = from.get();
    socket->disconnect(m_handOverContext.get());
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        // Its peer left before it could move.
        m_realtime->socketCounts().giveBack(admission.userId);
        m_realtime->admissionGone(admission.number);
        socket->deleteLater();
        return;
    }
    // Qt's websocket server deletes the connection once it is disconnected, from a call it
    // queues on this thread and which reads the connection: the web socket, which may take its
    // connection with it, goes after that call, from a call queued behind it here. Nothing
    // else deletes either while the platform lives.
    if (QSslSocket *connection = admission.connection) {
        QObject::connect(connection, &QAbstractSocket::disconnected, m_handOverContext.get(), [from] {
            if (from)
                from->deleteLater();
        }, Qt::QueuedConnection);
    } else {
        QObject::connect(socket, &QWebSocket::disconnected, m_realtime.get(), [socket] { socket->deleteLater(); });
    }
    m_realtime->arrive(socket, admission, early);
    // The connection is the listener's child: it can only move to another thread alone.
    if (QSslSocket *connection = admission.connection) {
        connection->setParent(nullptr);
        connection->moveToThread(m_realtime->routeThread());
    }
    socket->moveToThread(m_realtime->routeThread());
    m_realtime->moved(socket);
}

void OrvoPlatform::advanceClock(std::chrono::seconds by)
{
    m_offset += by.count();
    m_realtime->moveClock(m_offset);
}

void OrvoPlatform::dropSockets()
{
    m_realtime->dropAll();
}

void OrvoPlatform::holdRealtime(const std::function<void()> &held)
{
    m_handOversHeld = true;
    m_realtime->hold(held);
}

void OrvoPlatform::releaseRealtime()
{
    m_realtime->release();
    m_handOversHeld = false;
    if (m_heldHandOvers.isEmpty())
        return;
    // What ended during the hold reaches the route first: the sockets come after it.
    m_realtime->settle();
    for (const std::function<void()> &handOverNow : std::exchange(m_heldHandOvers, {}))
        handOverNow();
}

QList<QStringList> OrvoPlatform::realtimeSharesServed()
{
    return m_realtime->sharesServed();
}

OrvoPlatform::RealtimeCounts OrvoPlatform::realtimeCounts()
{
    return m_realtime->counts();
}

} // namespace tunora::devserver

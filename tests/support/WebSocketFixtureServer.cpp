/*
 * Accepts TLS connections on a local port and lets tests decide how each web socket opening ends.
 * takeConnections() sees a connection first: while m_dropsLeft is above zero it keeps the
 * connection from the web socket server, and drop() writes the answer by hand. Other connections
 * go to m_server, which does the upgrade, and accept() then records the socket and applies
 * m_behaviour. The records and m_sockets only grow, so they cover the server's whole life, closed
 * sockets included.
 */
#include "WebSocketFixtureServer.h"

#include "TestCertificateAuthority.h"

#include <QCryptographicHash>
#include <QSslServer>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tunora::test {

WebSocketFixtureServer::WebSocketFixtureServer(Behaviour behaviour, QObject *parent)
    : QObject(parent), m_listener(new QSslServer(this)),
      // TLS is the listener's: the web socket server only sees the decrypted connections.
      m_server(new QWebSocketServer(QStringLiteral("fixture"), QWebSocketServer::NonSecureMode, this)),
      m_behaviour(behaviour)
{
    m_listener->setSslConfiguration(TestCertificateAuthority::trusted().serverConfiguration());
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_listener->listen(QHostAddress::LocalHost, 0);
    // This signal comes once a connection is queued, after its TLS handshake. newConnection can
    // come while nextPendingConnection() still has nothing to return.
    connect(m_listener, &QSslServer::pendingConnectionAvailable, this, &WebSocketFixtureServer::takeConnections);
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketFixtureServer::accept);
}

WebSocketFixtureServer::~WebSocketFixtureServer()
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->abort();
    // A connection that has already deleted itself reads as null here, and deleting null does
    // nothing.
    for (const QPointer<QTcpSocket> &connection : std::as_const(m_closing))
        delete connection.data();
}

QUrl WebSocketFixtureServer::baseUrl() const
{
    return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(m_listener->serverPort()));
}

void WebSocketFixtureServer::setBehaviour(Behaviour behaviour, int frameCount)
{
    // The closing behaviours are applied once, when a socket opens, but echoing is decided per
    // frame. Switching to or from Echo therefore also changes sockets that are already open.
    m_behaviour = behaviour;
    m_frameCount = frameCount;
}

void WebSocketFixtureServer::dropNext(int count, Drop moment)
{
    // Replaces what is left of an earlier call instead of adding to it. The moment is read when a
    // request is complete, so it also applies to connections still sending theirs.
    m_dropsLeft = count;
    m_dropMoment = moment;
}

int WebSocketFixtureServer::openSocketCount() const
{
    int open = 0;
    for (const QWebSocket *socket : m_sockets)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void WebSocketFixtureServer::sendTextToAll(const QString &text)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->sendTextMessage(text);
}

void WebSocketFixtureServer::closeAll(QWebSocketProtocol::CloseCode code)
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->close(code);
}

void WebSocketFixtureServer::takeConnections()
{
    while (QTcpSocket *connection = m_listener->nextPendingConnection()) {
        if (m_dropsLeft > 0) {
            // Counted when the connection arrives, so one that never completes its request still
            // uses up a drop.
            --m_dropsLeft;
            // The request may arrive in pieces over several readyRead signals, so the buffer lives
            // as long as the connection.
            auto *request = new QByteArray;
            connect(connection, &QObject::destroyed, this, [request] { delete request; });
            connect(connection, &QTcpSocket::readyRead, this, [this, connection, request] {
                // Once the blank line has been seen, later bytes, such as the client's close
                // reply, must not trigger a second drop.
                if (request->contains("\r\n\r\n"))
                    return;
                *request += connection->readAll();
                if (request->contains("\r\n\r\n"))
                    drop(connection, *request, m_dropMoment);
            });
            continue;
        }
        m_server->handleConnection(connection);
    }
}

void WebSocketFixtureServer::drop(QTcpSocket *connection, const QByteArray &request, Drop moment)
{
    QByteArray key;
    for (const QByteArray &line : request.split('\n')) {
        // Header names ignore case. The prefix is 18 characters long, and trimmed() also removes
        // the "\r" left by splitting at "\n".
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    }
    // The handshake of RFC 6455: SHA-1 over the key and this fixed text, in Base64. Clients check
    // it, so a wrong value would fail the opening before any frame counted.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    const QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
    switch (moment) {
    case Drop::BeforeAnswer:
        break;
    case Drop::InsideAnswer:
        // Sends the status line and the Upgrade header, then stops before "Connection:".
        connection->write(answer.left(answer.indexOf("Connection:")));
        break;
    case Drop::WithAnswer:
        // An unmasked close frame with code 1001.
        connection->write(answer + QByteArray::fromHex("880203e9"));
        break;
    case Drop::ClosingWithAnswer:
        // 81 07 starts a text frame of 7 bytes, the length of "welcome". 88 02 starts a close
        // frame of 2 bytes, and 03e9 is 1001.
        connection->write(answer + QByteArray::fromHex("8107") + "welcome" + QByteArray::fromHex("880203e9"));
        // The client ends the connection once it has answered the close; the server keeps it until then.
        connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
        m_closing.append(connection);
        break;
    }
    if (moment != Drop::ClosingWithAnswer) {
        connection->disconnectFromHost();
        // Deleted later, because this runs inside the connection's own readyRead signal.
        connection->deleteLater();
    }
    ++m_drops;
    Q_EMIT dropped();
}

void WebSocketFixtureServer::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Makes this object the owner, so the pointers in m_sockets stay valid after a socket
        // closes.
        socket->setParent(this);
        m_sockets.append(socket);
        m_handshakes.append(socket->request());
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            m_received.append(text);
            if (m_behaviour == Behaviour::Echo)
                socket->sendTextMessage(text);
            Q_EMIT frameReceived();
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
            m_received.append(QStringLiteral("bytes:") + QString::fromLatin1(bytes.toHex()));
            if (m_behaviour == Behaviour::Echo)
                socket->sendBinaryMessage(bytes);
            Q_EMIT frameReceived();
        });
        switch (m_behaviour) {
        case Behaviour::AcceptThenClose:
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            break;
        case Behaviour::SendFramesThenClose:
            // With m_frameCount 3 this sends "frame 1" to "frame 3"; with 0 the client gets only
            // the close.
            for (int i = 1; i <= m_frameCount; ++i)
                socket->sendTextMessage(QStringLiteral("frame %1").arg(i));
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            break;
        case Behaviour::Echo:
        case Behaviour::Hold:
            break;
        }
        // Emitted last, so a test woken by it finds the handshake recorded and any close already
        // begun.
        Q_EMIT accepted();
    }
}

} // namespace tunora::test

#include "WebSocketFixtureServer.h"

#include "TestCertificateAuthority.h"

#include <QWebSocket>
#include <QWebSocketServer>

namespace tunora::test {

WebSocketFixtureServer::WebSocketFixtureServer(Behaviour behaviour, QObject *parent)
    : QObject(parent), m_server(new QWebSocketServer(QStringLiteral("fixture"), QWebSocketServer::SecureMode, this)),
      m_behaviour(behaviour)
{
    m_server->setSslConfiguration(TestCertificateAuthority::trusted().serverConfiguration());
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketFixtureServer::accept);
}

WebSocketFixtureServer::~WebSocketFixtureServer()
{
    for (QWebSocket *socket : std::as_const(m_sockets))
        socket->abort();
}

QUrl WebSocketFixtureServer::baseUrl() const
{
    return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(m_server->serverPort()));
}

void WebSocketFixtureServer::setBehaviour(Behaviour behaviour, int frameCount)
{
    m_behaviour = behaviour;
    m_frameCount = frameCount;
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

void WebSocketFixtureServer::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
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
            for (int i = 1; i <= m_frameCount; ++i)
                socket->sendTextMessage(QStringLiteral("frame %1").arg(i));
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            break;
        case Behaviour::Echo:
        case Behaviour::Hold:
            break;
        }
        Q_EMIT accepted();
    }
}

} // namespace tunora::test

#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocketProtocol>

class QSslServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace tunora::test {

// A web socket server on 127.0.0.1 over TLS under TestCertificateAuthority::trusted(), on the
// test's event loop. What it does with each accepted socket is its behaviour; every handshake and
// every frame it receives is recorded. It can also drop the next connections at a chosen moment
// of their opening handshake.
class WebSocketFixtureServer final : public QObject {
    Q_OBJECT

public:
    enum class Behaviour {
        // Each frame goes back to its sender, text as text, bytes as bytes.
        Echo,
        // Closes each socket as soon as it opens.
        AcceptThenClose,
        // Sends `frameCount` text frames "frame <n>" (n from 1), then closes.
        SendFramesThenClose,
        // Keeps each socket open and silent.
        Hold,
    };

    // Where in its opening a dropped connection ends. Each closes the TLS connection, but for
    // ClosingWithAnswer.
    enum class Drop {
        // The upgrade request has arrived and is never answered.
        BeforeAnswer,
        // The answer's status line and part of its headers have gone out.
        InsideAnswer,
        // The whole answer has gone out, with a close frame (1001) right behind it.
        WithAnswer,
        // The whole answer, a welcome frame and a close frame (1001) go out in one write, and the
        // connection stays open for the client's close reply, as a server closing a socket that
        // has only just opened does.
        ClosingWithAnswer,
    };

    explicit WebSocketFixtureServer(Behaviour behaviour = Behaviour::Echo, QObject *parent = nullptr);
    ~WebSocketFixtureServer() override;

    // "wss://127.0.0.1:port".
    QUrl baseUrl() const;
    void setBehaviour(Behaviour behaviour, int frameCount = 0);
    // The next `count` upgrade requests are dropped at `moment` (and recorded in drops());
    // later ones are served by the behaviour again.
    void dropNext(int count, Drop moment);

    // The handshakes accepted so far, as their requests (URL and headers).
    const QList<QNetworkRequest> &handshakes() const { return m_handshakes; }
    // How many upgrade requests were dropped as dropNext() asked.
    int drops() const { return m_drops; }
    // Text frames as their text, binary frames as "bytes:" and their hex.
    const QStringList &received() const { return m_received; }
    int openSocketCount() const;

    void sendTextToAll(const QString &text);
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeGoingAway);

Q_SIGNALS:
    void accepted();
    void dropped();
    void frameReceived();

private:
    void takeConnections();
    void readRequest(QTcpSocket *connection);
    void drop(QTcpSocket *connection, const QByteArray &request, Drop moment);
    void accept();

    QSslServer *m_listener;
    QWebSocketServer *m_server;
    Behaviour m_behaviour;
    int m_frameCount = 0;
    // Connections dropped with a close frame, waiting for the client to end them.
    QList<QPointer<QTcpSocket>> m_closing;
    int m_dropsLeft = 0;
    Drop m_dropMoment = Drop::BeforeAnswer;
    int m_drops = 0;
    QList<QNetworkRequest> m_handshakes;
    QStringList m_received;
    QList<QWebSocket *> m_sockets;
};

} // namespace tunora::test

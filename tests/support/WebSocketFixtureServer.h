#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QWebSocketProtocol>

class QWebSocket;
class QWebSocketServer;

namespace tunora::test {

// A web socket server on 127.0.0.1 over TLS under TestCertificateAuthority::trusted(), on the
// test's event loop. What it does with each accepted socket is its behaviour; every handshake and
// every frame it receives is recorded.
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

    explicit WebSocketFixtureServer(Behaviour behaviour = Behaviour::Echo, QObject *parent = nullptr);
    ~WebSocketFixtureServer() override;

    // "wss://127.0.0.1:port".
    QUrl baseUrl() const;
    void setBehaviour(Behaviour behaviour, int frameCount = 0);

    // The handshakes accepted so far, as their requests (URL and headers).
    const QList<QNetworkRequest> &handshakes() const { return m_handshakes; }
    // Text frames as their text, binary frames as "bytes:" and their hex.
    const QStringList &received() const { return m_received; }
    int openSocketCount() const;

    void sendTextToAll(const QString &text);
    void closeAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeGoingAway);

Q_SIGNALS:
    void accepted();
    void frameReceived();

private:
    void accept();

    QWebSocketServer *m_server;
    Behaviour m_behaviour;
    int m_frameCount = 0;
    QList<QNetworkRequest> m_handshakes;
    QStringList m_received;
    QList<QWebSocket *> m_sockets;
};

} // namespace tunora::test

#pragma once

#include "FixtureResponse.h"
#include "RecordedRequest.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>

namespace tunora::test {

using FixtureHandler = std::function<FixtureResponse(const RecordedRequest &)>;

// A scripted HTTP/1.1 server on a real socket at 127.0.0.1, on a port the system picks (never
// one an earlier server of this process had, so no pooled connection of the client mistakes
// one server for another). It runs on the test's own event loop: QCoro::waitFor and QTRY_*
// turn it. Connections are kept alive and answer independently: a delayed or stalled answer
// holds only its own connection. Unscripted routes answer 404. Every request is recorded.
class FixtureServer final : public QObject {
    Q_OBJECT
public:
    enum class Transport {
        Plain,
        // TLS under TestCertificateAuthority::trusted().
        Tls,
        // TLS under TestCertificateAuthority::untrusted().
        UntrustedTls,
    };

    explicit FixtureServer(Transport transport = Transport::Plain, QObject *parent = nullptr);
    ~FixtureServer() override;

    // "http://127.0.0.1:port" or "https://127.0.0.1:port", without a trailing slash.
    QUrl baseUrl() const;
    // baseUrl() followed by `pathAndQuery` as written (already encoded), e.g. "/a%20b?x=1".
    QUrl url(const QByteArray &pathAndQuery) const;
    quint16 port() const;

    // Routes are a method and a decoded path without its query; an empty method matches any.
    // Scripting a route again replaces its script.
    void respond(const QByteArray &method, const QString &path, const FixtureResponse &response);
    // One answer per request, in order; the last one keeps answering after that.
    void respondInOrder(const QByteArray &method, const QString &path, const QList<FixtureResponse> &responses);
    void handle(const QByteArray &method, const QString &path, FixtureHandler handler);
    // GET and HEAD of `path` serve `content` with byte ranges (FixtureResponse::byteRange).
    void serveBytes(const QString &path, const QByteArray &content,
                    const QByteArray &contentType = "application/octet-stream");

    const QList<RecordedRequest> &requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests();
    // Connections accepted so far, and those still open.
    int connectionCount() const;
    int openConnectionCount() const;
    // Drops every open connection at once, answered or not.
    void closeConnections();
    // While held, requests are still read and recorded but every answer waits on its connection
    // until released: a test sees which requests were out at the same time without timing them.
    void holdAnswers();
    // Sends the held answers (each still after its own delay); later ones are held too if asked.
    void releaseAnswers(bool keepHolding = false);
    int heldAnswerCount() const;

Q_SIGNALS:
    // A whole request (headers and body) was read and recorded; requests().last() is it.
    void requestReceived();

private:
    class Connection;
    class Listener;
    struct Route {
        QByteArray method;
        QString path;
        QList<FixtureResponse> responses;
        qsizetype answered = 0;
        FixtureHandler handler;
    };

    void accept(qintptr socketDescriptor);
    FixtureResponse answerFor(const RecordedRequest &request);
    void record(const RecordedRequest &request);

    Transport m_transport;
    QSslConfiguration m_sslConfiguration;
    Listener *m_listener = nullptr;
    QSet<Connection *> m_connections;
    QList<Route> m_routes;
    QList<RecordedRequest> m_requests;
    int m_accepted = 0;
    bool m_holdingAnswers = false;
    QList<std::function<void()>> m_heldAnswers;
};

} // namespace tunora::test

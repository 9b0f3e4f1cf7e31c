/*
 * Runs an HTTP/1.1 server inside the test's event loop, with one Connection object per accepted
 * socket. Bytes gather in the connection's buffer; serveBuffered cuts whole requests from it, has
 * the server record each and pick its answer, and send writes the answer out. A connection works
 * on one request at a time: its busy flag holds later ones back until the answer is complete.
 * Routes, recorded requests and held answers belong to the server and are shared by its
 * connections. Recording emits a signal and handlers run test code, so either may close or destroy
 * the connection that called them.
 */
#include "FixtureServer.h"

#include "TestCertificateAuthority.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tunora::test {

namespace {

// A head that has grown past this without its closing blank line is refused with 431.
constexpr qsizetype maxHeadBytes = 64 * 1024;

// Ports of every server this process ran: a client may still pool a connection to one of them.
QSet<quint16> &portsTaken()
{
    // A function-local static lives as long as the process, so a port stays listed after its
    // server is gone.
    static QSet<quint16> ports;
    return ports;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Names compare without case, so a scripted "content-length" also keeps send from adding its own.
bool hasHeader(const FixtureHeaders &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// HTTP gives 1xx, 204 and 304 answers no body, so for these send adds no Content-Length and leaves
// out a scripted body.
bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// Compares whole items of a comma-separated value without case: "keep-alive, Close" lists "close",
// while "closed" does not.
bool headerListsToken(const RecordedRequest &request, const QByteArray &name, const QByteArray &token)
{
    const QList<QByteArray> tokens = request.header(name).split(',');
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const QByteArray &item) { return item.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

} // namespace

// Takes over the raw descriptor so that accept can choose between a plain and a TLS socket;
// QTcpServer's own queue of pending connections stays unused.
class FixtureServer::Listener final : public QTcpServer {
public:
    explicit Listener(FixtureServer *owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr socketDescriptor) override { m_owner->accept(socketDescriptor); }

private:
    FixtureServer *m_owner;
};

// One client connection: reads requests one after another and answers each in turn.
class FixtureServer::Connection final : public QObject {
public:
    Connection(FixtureServer *server, QTcpSocket *socket, int id)
        : QObject(server), m_server(server), m_socket(socket), m_id(id)
    {
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, [this] { readIncoming(); });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { finish(); });
        // One drop can raise both an error and a disconnect; finish acts on the first and ignores
        // the other.
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] { finish(); });
        m_server->m_connections.insert(this);
    }

    // Needs the server's members alive, because it takes itself out of m_connections. The signals
    // are cut before abort, which would otherwise call finish on an object already being
    // destroyed.
    ~Connection() override
    {
        m_server->m_connections.remove(this);
        m_socket->disconnect(this);
        m_socket->abort();
    }

    bool isOpen() const { return !m_closing; }

    void abortNow()
    {
        m_socket->abort();
        finish();
    }

private:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_closing = true;
        // Deferred because this runs inside a signal of the socket, which is a child of this
        // object and must outlive the call.
        deleteLater();
    }

    void closeGracefully()
    {
        // Set before the buffered bytes drain, so no further request is served and the connection
        // stops counting as open at once.
        m_closing = true;
        // Sends what is still buffered first; `disconnected` then ends the connection.
        m_socket->disconnectFromHost();
    }

    void readIncoming()
    {
        m_buffer += m_socket->readAll();
        serveBuffered();
    }

    void refuse(int status)
    {
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        closeGracefully();
    }

    // Serves requests until the buffer holds no whole one, an answer is pending or the connection
    // closes. An incomplete request stays in the buffer and is parsed from its start again when
    // more bytes arrive.
    void serveBuffered()
    {
        QPointer<Connection> self(this);
        while (self && !m_busy && !m_closing) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_buffer.size() > maxHeadBytes)
                    refuse(431);
                return;
            }
            QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
            for (QByteArray &line : lines) {
                if (line.endsWith('\r'))
                    line.chop(1);
            }
            const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                refuse(400);
                return;
            }

            RecordedRequest request;
            request.method = requestLine[0];
            request.target = requestLine[1];
            request.connection = m_id;
            for (const QByteArray &line : std::as_const(lines)) {
                const qsizetype colon = line.indexOf(':');
                // Covers both a missing colon (-1) and an empty name (0).
                if (colon <= 0) {
                    refuse(400);
                    return;
                }
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
            QByteArray rawPath = request.target;
            if (request.target.contains("://")) {
                const QUrl absolute = QUrl::fromEncoded(request.target);
                rawPath = absolute.path(QUrl::FullyEncoded).toLatin1();
                request.query = absolute.query(QUrl::FullyEncoded).toLatin1();
            } else if (const qsizetype question = request.target.indexOf('?'); question >= 0) {
                rawPath = request.target.left(question);
                request.query = request.target.mid(question + 1);
            }
            // Decoded only after the query is split off, so "/a%3Fb" becomes the path "/a?b" and
            // not a path with a query.
            request.path = QUrl::fromPercentEncoding(rawPath);

            // Chunked request bodies are not read: the request is recorded without its body.
            if (request.hasHeader("Transfer-Encoding")) {
                // Without a length the rest of the buffer cannot be told from a next request, so
                // it is dropped and the connection ends with 411.
                m_buffer.clear();
                m_server->record(request);
                if (self)
                    refuse(411);
                return;
            }
            qsizetype length = 0;
            if (request.hasHeader("Content-Length")) {
                bool ok = false;
                length = request.header("Content-Length").toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse(400);
                    return;
                }
            }
            const qsizetype bodyStart = headEnd + 4;
            // With the blank line at offset 50 and a Content-Length of 10, the request is whole
            // once 64 bytes are buffered.
            if (m_buffer.size() < bodyStart + length) {
                // This point is reached again on each partial read, so the flag keeps the interim
                // answer to one per request. A client that waits for it would otherwise hold its
                // body back.
                if (!m_continueSent && headerListsToken(request, "Expect", "100-continue")) {
                    m_continueSent = true;
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            request.body = m_buffer.mid(bodyStart, length);
            // Taken out before the server sees the request, so the buffer already starts at the
            // next one whatever the test code does.
            m_buffer.remove(0, bodyStart + length);
            m_continueSent = false;

            // HTTP/1.1 connections stay open unless the client asks for "close"; HTTP/1.0 ones
            // close unless it asks for "keep-alive".
            const bool closeAfter = headerListsToken(request, "Connection", "close")
                || (requestLine[2] == "HTTP/1.0" && !headerListsToken(request, "Connection", "keep-alive"));
            const bool headOnly = request.method == "HEAD";
            m_server->record(request);
            // A slot on requestReceived may have ended this connection. The pointer is tested
            // first, since m_closing cannot be read once the object is deleted; the same holds
            // after the handler below.
            if (!self || m_closing)
                return;
            const FixtureResponse response = m_server->answerFor(request);
            if (!self || m_closing)
                return;
            // Set before any wait: it ends the loop, and bytes that arrive meanwhile only add to
            // the buffer.
            m_busy = true;
            if (m_server->m_holdingAnswers) {
                // Captures the guarded pointer, so an answer whose connection is gone by the time
                // of release is dropped. Until then it still counts in heldAnswerCount.
                m_server->m_heldAnswers.append([self, response, headOnly, closeAfter] {
                    if (self)
                        self->answerAndReadOn(response, headOnly, closeAfter);
                });
                return;
            }
            if (response.delay.count() > 0) {
                // With this object as context the timer does nothing once the connection is
                // deleted. The loop has ended by the time it fires, so serveBuffered is called
                // again for requests that queued up behind the answer.
                QTimer::singleShot(response.delay, this, [this, response, headOnly, closeAfter] {
                    send(response, headOnly, closeAfter);
                    serveBuffered();
                });
            } else {
                send(response, headOnly, closeAfter);
            }
        }
    }

    void answerAndReadOn(const FixtureResponse &response, bool headOnly, bool closeAfter)
    {
        // Goes through the event loop even without a delay, so releaseAnswers returns before any
        // of its answers is written.
        QTimer::singleShot(response.delay, this, [this, response, headOnly, closeAfter] {
            send(response, headOnly, closeAfter);
            serveBuffered();
        });
    }

    void send(const FixtureResponse &response, bool headOnly, bool closeAfter)
    {
        using Ending = FixtureResponse::Ending;
        if (response.ending != Ending::Complete && !response.sentBodyBytes) {
            if (response.ending == Ending::Close)
                closeGracefully();
            return; // a stall stays busy for good
        }

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        const bool withBody = statusHasBody(response.status);
        // An answer to HEAD announces the length its GET would have, although no body follows.
        if (withBody && !hasHeader(response.headers, "Content-Length") && !hasHeader(response.headers, "Transfer-Encoding"))
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        // An early close that the script asks for is not announced to the client.
        if (closeAfter && response.ending == Ending::Complete)
            head += "Connection: close\r\n";
        head += "\r\n";

        QByteArray payload = withBody && !headOnly ? response.body : QByteArray();
        // With a 10-byte body and closedAfter(4), the headers promise 10 bytes and 4 follow. A
        // count beyond the body's size leaves it whole.
        if (response.ending != Ending::Complete)
            payload.truncate(*response.sentBodyBytes);
        m_socket->write(head + payload);

        switch (response.ending) {
        // The one ending that can free the connection for its next request; the caller then goes
        // on with the buffer.
        case Ending::Complete:
            if (closeAfter)
                closeGracefully();
            else
                m_busy = false;
            return;
        case Ending::Close:
            closeGracefully();
            return;
        case Ending::Stall:
            return;
        }
    }

    FixtureServer *m_server;
    QTcpSocket *m_socket;
    int m_id;
    QByteArray m_buffer;
    // An answer is on its way (delayed, or stalled for good); later requests wait behind it.
    bool m_busy = false;
    // Once set no further request is served, though the socket may still be sending.
    bool m_closing = false;
    // Deletion has been scheduled, which must happen once.
    bool m_finished = false;
    // Belongs to the request at the front of the buffer and is reset when that one is taken out.
    bool m_continueSent = false;
};

FixtureServer::FixtureServer(Transport transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    if (transport == Transport::Tls)
        m_sslConfiguration = TestCertificateAuthority::trusted().serverConfiguration();
    else if (transport == Transport::UntrustedTls)
        m_sslConfiguration = TestCertificateAuthority::untrusted().serverConfiguration();

    // Rejected listeners stay open until a fresh port turns up, so the system cannot offer
    // the same one again.
    QList<Listener *> rejected;
    // Port 0 lets the system choose. A port used before costs one attempt, and 100 of them in a
    // row end the process through qFatal.
    for (int attempt = 0; attempt < 100 && !m_listener; ++attempt) {
        auto *listener = new Listener(this);
        if (!listener->listen(QHostAddress::LocalHost, 0))
            qFatal("FixtureServer: cannot listen on 127.0.0.1: %s", qPrintable(listener->errorString()));
        if (portsTaken().contains(listener->serverPort())) {
            rejected.append(listener);
            continue;
        }
        portsTaken().insert(listener->serverPort());
        m_listener = listener;
    }
    qDeleteAll(rejected);
    if (!m_listener)
        qFatal("FixtureServer: no fresh port on 127.0.0.1");
}

FixtureServer::~FixtureServer()
{
    m_listener->close();
    // Deleted here and not left to QObject's child cleanup, which runs after m_connections is gone
    // while ~Connection still needs it. The copy is needed because each destructor removes its
    // entry from the set.
    const QSet<Connection *> connections = m_connections;
    qDeleteAll(connections);
}

QUrl FixtureServer::baseUrl() const
{
    const QString scheme = m_transport == Transport::Plain ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port()));
}

QUrl FixtureServer::url(const QByteArray &pathAndQuery) const
{
    return QUrl::fromEncoded(baseUrl().toEncoded() + pathAndQuery);
}

quint16 FixtureServer::port() const
{
    return m_listener->serverPort();
}

void FixtureServer::respond(const QByteArray &method, const QString &path, const FixtureResponse &response)
{
    respondInOrder(method, path, {response});
}

void FixtureServer::respondInOrder(const QByteArray &method, const QString &path, const QList<FixtureResponse> &responses)
{
    Q_ASSERT(!responses.isEmpty());
    // Keeps at most one route per method and path; the new one starts counting its answers from 0.
    m_routes.removeIf([&](const Route &route) { return route.method == method && route.path == path; });
    m_routes.append(Route{method, path, responses, 0, {}});
}

void FixtureServer::handle(const QByteArray &method, const QString &path, FixtureHandler handler)
{
    m_routes.removeIf([&](const Route &route) { return route.method == method && route.path == path; });
    m_routes.append(Route{method, path, {}, 0, std::move(handler)});
}

void FixtureServer::serveBytes(const QString &path, const QByteArray &content, const QByteArray &contentType)
{
    // Both routes share this handler. HEAD gets the same status and headers as GET, and send
    // leaves the body out.
    const auto serve = [content, contentType](const RecordedRequest &request) {
        return FixtureResponse::byteRange(request, content, contentType);
    };
    handle("GET", path, serve);
    handle("HEAD", path, serve);
}

const QList<RecordedRequest> &FixtureServer::requests() const
{
    return m_requests;
}

QList<RecordedRequest> FixtureServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        // An empty method selects requests of every method to the path.
        if ((method.isEmpty() || request.method == method) && request.path == path)
            matching.append(request);
    }
    return matching;
}

void FixtureServer::clearRequests()
{
    m_requests.clear();
}

int FixtureServer::connectionCount() const
{
    return m_accepted;
}

int FixtureServer::openConnectionCount() const
{
    // A closing connection stays in the set until it is deleted, so the size of the set would
    // count too many.
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                          [](const Connection *connection) { return connection->isOpen(); }));
}

void FixtureServer::closeConnections()
{
    const QSet<Connection *> connections = m_connections;
    for (Connection *connection : connections)
        connection->abortNow();
}

void FixtureServer::holdAnswers()
{
    m_holdingAnswers = true;
}

void FixtureServer::releaseAnswers(bool keepHolding)
{
    m_holdingAnswers = keepHolding;
    // The list is emptied before the answers run, so answers held from now on collect in a new one
    // for the next release.
    const QList<std::function<void()>> held = std::exchange(m_heldAnswers, {});
    for (const auto &answer : held)
        answer();
}

int FixtureServer::heldAnswerCount() const
{
    return static_cast<int>(m_heldAnswers.size());
}

void FixtureServer::accept(qintptr socketDescriptor)
{
    QSslSocket *secure = nullptr;
    QTcpSocket *socket = nullptr;
    if (m_transport == Transport::Plain) {
        socket = new QTcpSocket;
    } else {
        secure = new QSslSocket;
        secure->setSslConfiguration(m_sslConfiguration);
        socket = secure;
    }
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // The constructor makes the server its parent and enters it in m_connections, so the pointer
    // is not kept here. Numbers start at 1 and are not reused; a socket that failed above takes
    // none.
    new Connection(this, socket, ++m_accepted);
    // Started after the Connection has connected to the socket's signals, so a failed handshake
    // ends it like any other error.
    if (secure)
        secure->startServerEncryption();
}

FixtureResponse FixtureServer::answerFor(const RecordedRequest &request)
{
    auto matches = [&](const Route &route, bool anyMethod) {
        return route.path == request.path && (anyMethod ? route.method.isEmpty() : route.method == request.method);
    };
    // An exact method wins over a route for any method, whichever was scripted first.
    auto route = std::find_if(m_routes.begin(), m_routes.end(), [&](const Route &r) { return matches(r, false); });
    if (route == m_routes.end())
        route = std::find_if(m_routes.begin(), m_routes.end(), [&](const Route &r) { return matches(r, true); });
    if (route == m_routes.end())
        return FixtureResponse::withStatus(404, "No such route in the fixture.").withHeader("Content-Type", "text/plain");
    if (route->handler) {
        // Copied: the handler may script the server again.
        const FixtureHandler handler = route->handler;
        return handler(request);
    }
    // With two answers the index runs 0, 1, 1 and so on. The list must not be empty, which
    // respondInOrder asserts.
    const qsizetype index = std::min(route->answered, route->responses.size() - 1);
    ++route->answered;
    return route->responses[index];
}

void FixtureServer::record(const RecordedRequest &request)
{
    m_requests.append(request);
    Q_EMIT requestReceived();
}

} // namespace tunora::test

#include "RequestGate.h"

#include "RequestLimits.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcGate, "tunora.devserver.gate", QtWarningMsg)

namespace tunora::devserver {

namespace {

// A refused body longer than this is not waited for: the connection is closed after the answer.
constexpr qint64 maximumDiscardedBytes = 4 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

std::optional<RequestHead> parseHead(QByteArrayView bytes)
{
    const QList<QByteArray> lines = bytes.toByteArray().split('\n');
    RequestHead head;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine.at(0).isEmpty() || requestLine.at(1).isEmpty())
        return std::nullopt;
    head.method = requestLine.at(0);
    head.target = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return head;
}

// Follows one connection's requests through its bytes: the head of each, then as many body bytes
// as it announced. Its slot runs before QHttpServer's, which reads every byte it is offered, so
// each byte is seen here once, by peeking, before QHttpServer takes it.
class ConnectionGate final : public QObject {
public:
    ConnectionGate(QTcpSocket *socket, GuardedSslServer::Refusal refusal)
        : QObject(socket), m_socket(socket), m_refusal(std::move(refusal))
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGate::inspect);
    }

    void inspect()
    {
        if (m_refused) {
            drop(m_socket->bytesAvailable());
            return;
        }
        const QByteArray arrived = m_socket->peek(m_socket->bytesAvailable());
        qsizetype position = 0;
        while (position < arrived.size() && !m_refused) {
            if (m_bodyLeft > 0) {
                const qint64 taken = std::min<qint64>(m_bodyLeft, arrived.size() - position);
                m_bodyLeft -= taken;
                position += taken;
                continue;
            }
            const qsizetype before = m_head.size();
            m_head += arrived.mid(position);
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                position = arrived.size();
                checkIncompleteHead();
                break;
            }
            const qsizetype headLength = end + 4;
            position += headLength - before;
            const QByteArray head = m_head.left(headLength);
            m_head.clear();
            checkHead(head);
        }
        // Nothing of a refused request reaches QHttpServer.
        if (m_refused)
            drop(arrived.size() - position);
    }

private:
    void checkIncompleteHead()
    {
        const qsizetype lineEnd = m_head.indexOf("\r\n");
        if (lineEnd < 0 ? m_head.size() > maximumUrlBytes + 64 : lineEnd > maximumUrlBytes + 64)
            refuse(ApiError::service(414, QStringLiteral("The request URI is too long.")));
        else if (m_head.size() > maximumHeaderBytes)
            refuse(ApiError::service(431, QStringLiteral("The request headers are too large.")));
    }

    void checkHead(const QByteArray &bytes)
    {
        const std::optional<RequestHead> parsed = parseHead(bytes);
        if (!parsed) {
            refuse(ApiError::service(400, QStringLiteral("The request could not be read.")));
            return;
        }
        RequestHead head = *parsed;
        if (head.target.size() > maximumUrlBytes) {
            refuse(ApiError::service(414, QStringLiteral("The request URI is too long.")));
            return;
        }
        if (bytes.size() > maximumHeaderBytes) {
            refuse(ApiError::service(431, QStringLiteral("The request headers are too large.")));
            return;
        }
        if (!head.header("Transfer-Encoding").isEmpty()) {
            refuse(ApiError::service(411, QStringLiteral("A request body needs a Content-Length.")));
            return;
        }
        if (const QByteArray length = head.header("Content-Length"); !length.isEmpty()) {
            bool ok = false;
            head.contentLength = length.toLongLong(&ok);
            if (!ok || head.contentLength < 0) {
                refuse(ApiError::service(400, QStringLiteral("The Content-Length is not a number.")));
                return;
            }
        }
        m_bodyLeft = head.contentLength;
        if (head.contentLength > maximumBodyBytesFor(head.target)) {
            refuse(ApiError::service(413, QStringLiteral("The request body is too large.")));
            return;
        }
        if (std::optional<ApiError> refusal = m_refusal(head))
            refuse(*refusal);
    }

    // Answers and closes; what is left of the refused request is dropped as it arrives.
    void refuse(const ApiError &error)
    {
        qCInfo(lcGate) << "Refused with" << error.status();
        m_refused = true;
        const QByteArray body = QJsonDocument(error.body()).toJson(QJsonDocument::Compact);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(error.status()) + ' ' + reasonPhrase(error.status()) + "\r\n";
        answer += "Content-Type: application/json; charset=utf-8\r\n";
        if (error.status() == 401)
            answer += "WWW-Authenticate: Bearer\r\n";
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        m_socket->write(answer);
        // The body still on its way is taken and dropped, up to a bound, so that a client that is
        // still sending reads this answer rather than a reset connection.
        if (m_bodyLeft > maximumDiscardedBytes)
            m_bodyLeft = 0;
    }

    // Drops `bytes` of the refused body (already taken from the socket) and closes once it is all in.
    void drop(qint64 bytes)
    {
        if (m_socket->bytesAvailable() > 0)
            m_socket->skip(m_socket->bytesAvailable());
        m_bodyLeft -= std::min(m_bodyLeft, bytes);
        if (m_bodyLeft == 0)
            m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    GuardedSslServer::Refusal m_refusal;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    bool m_refused = false;
};

} // namespace

QByteArray RequestHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

GuardedSslServer::GuardedSslServer(Refusal refusal, QObject *parent) : QSslServer(parent), m_refusal(std::move(refusal))
{
    setMaxPendingConnections(maximumPendingConnections);
    setHandshakeTimeout(defaultHandshakeTimeoutMs);
}

QTcpSocket *GuardedSslServer::nextPendingConnection()
{
    QTcpSocket *socket = QSslServer::nextPendingConnection();
    if (!socket)
        return nullptr;
    auto *gate = new ConnectionGate(socket, m_refusal);
    // Bytes that came with the handshake are checked before QHttpServer sees the socket.
    if (socket->bytesAvailable() > 0)
        gate->inspect();
    return socket;
}

GuardedTcpServer::GuardedTcpServer(QObject *parent) : QTcpServer(parent)
{
    setMaxPendingConnections(maximumPendingConnections);
}

QTcpSocket *GuardedTcpServer::nextPendingConnection()
{
    QTcpSocket *socket = QTcpServer::nextPendingConnection();
    if (!socket)
        return nullptr;
    auto *gate = new ConnectionGate(socket, [](const RequestHead &) { return std::optional<ApiError>(); });
    if (socket->bytesAvailable() > 0)
        gate->inspect();
    return socket;
}

} // namespace tunora::devserver

#pragma once

#include "ApiError.h"

#include <QByteArray>
#include <QList>
#include <QSslServer>
#include <QTcpServer>

#include <functional>
#include <optional>
#include <utility>

namespace tunora::devserver {

// The request line and headers of one request, as they arrive and before its body does.
struct RequestHead {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 contentLength = 0;

    QByteArray path() const
    {
        const qsizetype query = target.indexOf('?');
        return query < 0 ? target : target.left(query);
    }
    // The first header of that name, letter case aside.
    QByteArray header(QByteArrayView name) const;
};

// The TLS server under QHttpServer, with a gate on every connection that reads each request's
// head as its bytes arrive, ahead of QHttpServer: a target, a head or an announced body over the
// limits of RequestLimits.h, or a body sent to a route without the credentials it needs (asked of
// `refusal`), is answered at once and the connection closed. The refused body is dropped as it
// comes, never buffered or parsed.
class GuardedSslServer final : public QSslServer {
    Q_OBJECT
public:
    // The answer to give a request whose head is complete and within the limits, before its body
    // is read; none lets it through.
    using Refusal = std::function<std::optional<ApiError>(const RequestHead &)>;

    explicit GuardedSslServer(Refusal refusal, QObject *parent = nullptr);

    QTcpSocket *nextPendingConnection() override;

private:
    Refusal m_refusal;
};

// The same gate on a plain loopback server (the sign-in providers' pages): the limits of
// RequestLimits.h, nothing asked beyond them.
class GuardedTcpServer final : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(QObject *parent = nullptr);

    QTcpSocket *nextPendingConnection() override;
};

} // namespace tunora::devserver

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>
#include <utility>

namespace tunora {

class Clock;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request, built completely by its repository; the transport adds nothing.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // Longest wait for the next byte; a quiet transfer fails as TransportError::TimedOut.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // When set, `timeout` is kept on this clock instead of Qt's own timer, so that a caller with
    // an injected clock owns the wait. It must outlive the request.
    Clock *clock = nullptr;
    // A longer answer is cut off and fails as TransportError::ResponseTooLarge; none reads any size.
    std::optional<qint64> maximumBodyBytes;
    // Set on a request whose method may change something but that only reads (a search sent as a
    // remote call with a body): stopped, it is left to finish unseen as a GET is, instead of
    // being aborted, which would close its connection.
    bool onlyReads = false;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QUrl url; // after redirects

    QByteArray header(const QByteArray &name) const;
    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

struct HttpResult {
    QByteArray body;
    HttpResponse response;
};

// Sends one request. Throws TransportError for a failed transfer, Cancelled once `stop` is
// requested, and CatalogError::invalidResponse() for an address that is not http(s).
// Every status is returned: what a status means is the caller's business.
class HTTPClient {
public:
    virtual ~HTTPClient() = default;
    virtual QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) = 0;
};

} // namespace tunora

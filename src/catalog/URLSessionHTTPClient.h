#pragma once

#include "HTTPClient.h"
#include "TransportError.h"

#include <QNetworkReply>
#include <QSslConfiguration>

namespace tunora {

class Clock;

// The one transport over Qt Network. Requests that carry a key or a token follow redirects only
// within their origin. The system's certificate authorities are trusted, plus the PEM file named
// by TUNORA_EXTRA_CA_CERTS (the local backend's; the app never sets it).
class URLSessionHTTPClient final : public HTTPClient {
public:
    // A stopped read may finish unseen for this long, and with at most this much body, so that
    // its connection is kept for the next request.
    static constexpr std::chrono::milliseconds stoppedReadGrace{5000};
    static constexpr qint64 stoppedReadBytes = 1024 * 1024;

    // `stoppedReadClock` bounds the stopped reads, when given (Qt's timer otherwise); it must
    // outlive them.
    explicit URLSessionHTTPClient(Clock *stoppedReadClock = nullptr);

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override;

    // What other clients of Qt Network share with this one: the trusted authorities, and the
    // failure kind of a Qt error (a transfer timeout reports itself as a cancellation).
    static QSslConfiguration sslConfiguration();
    static TransportError::Kind transportErrorKind(QNetworkReply::NetworkError error);
    // Stopped reads of every client still finishing unseen.
    static int stoppedReadsRunning();
    // Sends of every client not yet ended. A stopped send ends on its caller's event loop: a
    // program that ends that loop first leaves its task unfinished.
    static int sendsRunning();

private:
    Clock *m_stoppedReadClock = nullptr;
};

} // namespace tunora

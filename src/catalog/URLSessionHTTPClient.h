#pragma once

#include "HTTPClient.h"
#include "TransportError.h"

#include <QNetworkReply>
#include <QSslConfiguration>

namespace tunora {

// The one transport over Qt Network. Requests that carry a key or a token follow redirects only
// within their origin. The system's certificate authorities are trusted, plus the PEM file named
// by TUNORA_EXTRA_CA_CERTS (the local backend's; the app never sets it).
class URLSessionHTTPClient final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override;

    // What other clients of Qt Network share with this one: the trusted authorities, and the
    // failure kind of a Qt error (a transfer timeout reports itself as a cancellation).
    static QSslConfiguration sslConfiguration();
    static TransportError::Kind transportErrorKind(QNetworkReply::NetworkError error);
};

} // namespace tunora

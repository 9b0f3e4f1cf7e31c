#pragma once

#include "HTTPClient.h"

namespace tunora {

// The one transport over Qt Network. Requests that carry a key or a token follow redirects only
// within their origin. The system's certificate authorities are trusted, plus the PEM file named
// by TUNORA_EXTRA_CA_CERTS (the local backend's; the app never sets it).
class URLSessionHTTPClient final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override;
};

} // namespace tunora

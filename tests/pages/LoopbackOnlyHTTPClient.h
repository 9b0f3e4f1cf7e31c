#pragma once

#include "TransportError.h"
#include "URLSessionHTTPClient.h"

namespace tunora::test {

// The real transport for loopback addresses; any other host fails at once as not found, so that
// no picture of a page (brand icons on their public service) waits on a network the test lacks.
class LoopbackOnlyHTTPClient final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override
    {
        const QString host = request.url.host();
        if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
            throw TransportError(TransportError::Kind::CannotFindHost);
        co_return co_await m_transport.send(std::move(request), std::move(stop));
    }

private:
    URLSessionHTTPClient m_transport;
};

} // namespace tunora::test

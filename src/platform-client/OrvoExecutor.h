#pragma once

#include "Clock.h"
#include "HTTPClient.h"
#include "StrictJsonReader.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

// Longest answer body a client of the platform reads, unless its session or request says more.
inline constexpr qint64 orvoMaximumBodyBytes = 8 * 1024 * 1024;

// What every client of the platform sends through: the transport, the clock its retries sleep on,
// and the longest answer body a request that sets no limit of its own may have.
struct OrvoURLSession {
    std::shared_ptr<HTTPClient> http;
    Clock *clock = &SteadyClock::instance();
    qint64 maximumBodyBytes = orvoMaximumBodyBytes;

    // The process's transport over Qt Network, on the steady clock.
    static OrvoURLSession shared();
};

// One query parameter; one without a value is written as its name alone.
struct OrvoQueryItem {
    QString name;
    std::optional<QString> value;

    friend bool operator==(const OrvoQueryItem &, const OrvoQueryItem &) = default;
};
using OrvoQueryItems = QList<OrvoQueryItem>;

// `url` with `items` as its whole query, in order and encoded as the data API reads them; no
// query at all when `items` is empty.
QUrl withOrvoQuery(QUrl url, const OrvoQueryItems &items);

// Sends `request` with the platform's timeout (kept on the session's clock) and body limit (the
// request's own when it sets one, else the session's) and returns the body of an answer
// whose status is 200 to 299. Any other status is an OrvoBackendError (requestFailed or
// servicePaused); with `retryingJWKNotFound`, a 400 whose "message" is exactly "jwk not found" is
// sent again after 0.2 s, 0.4 s ... up to eight times in all. A host under ".invalid" fails as
// TransportError::CannotFindHost without a lookup; a refused address or an answer without a
// status is OrvoBackendError::invalidResponse; other transport errors pass through.
QCoro::Task<QByteArray> orvoPerform(OrvoURLSession session, HttpRequest request, bool retryingJWKNotFound,
                                    std::stop_token stop = {});

// orvoPerform without the retry, then the body read as a T (T::fromJson); a JsonReadError passes
// through.
template<typename T>
QCoro::Task<T> orvoDecode(OrvoURLSession session, HttpRequest request, std::stop_token stop = {})
{
    const QByteArray body = co_await orvoPerform(session, std::move(request), false, stop);
    co_return StrictJsonReader::read<T>(body);
}

} // namespace tunora

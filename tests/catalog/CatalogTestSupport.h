#pragma once

#include "CatalogError.h"
#include "HTTPClient.h"
#include "RecommendationsError.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace tunora::test {

// The real transport, recording each request as the repository built it and how its transfer
// ended. Only what the wire cannot show in a test's time is read from here: the timeout, which a
// test may also shorten after the request was recorded.
class RecordingHTTPClient final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override
    {
        requests.append(request);
        if (shortenedTimeout)
            request.timeout = *shortenedTimeout;
        // Noted however the transfer ends: a test waits for every answer to be handled.
        try {
            HttpResult result = co_await m_transport.send(std::move(request), std::move(stop));
            ends.append(QStringLiteral("answered"));
            co_return result;
        } catch (const Cancelled &) {
            ends.append(QStringLiteral("cancelled"));
            throw;
        } catch (...) {
            ends.append(QStringLiteral("failed"));
            throw;
        }
    }
    bool settled() const { return ends.size() == requests.size(); }
    int sentWith(const QByteArray &method) const
    {
        return int(std::count_if(requests.cbegin(), requests.cend(),
                                 [&method](const HttpRequest &request) { return request.method == method; }));
    }

    QList<HttpRequest> requests;
    // "answered", "cancelled" or "failed", in the order the transfers ended.
    QStringList ends;
    std::optional<std::chrono::milliseconds> shortenedTimeout;

private:
    URLSessionHTTPClient m_transport;
};

// A short name for how an operation ended: "server(500)", "notFound", "TimedOut", "Cancelled", ...
inline QString errorName(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const CatalogError &catalog) {
        return catalog.kind() == CatalogError::Kind::Server
            ? QStringLiteral("server(%1)").arg(catalog.statusCode())
            : catalog.caseName();
    } catch (const TransportError &transport) {
        switch (transport.kind()) {
        case TransportError::Kind::TimedOut: return QStringLiteral("TimedOut");
        case TransportError::Kind::NotConnectedToInternet: return QStringLiteral("NotConnectedToInternet");
        case TransportError::Kind::CannotFindHost: return QStringLiteral("CannotFindHost");
        case TransportError::Kind::CannotConnect: return QStringLiteral("CannotConnect");
        case TransportError::Kind::ConnectionLost: return QStringLiteral("ConnectionLost");
        case TransportError::Kind::SecureConnectionFailed: return QStringLiteral("SecureConnectionFailed");
        case TransportError::Kind::RedirectRefused: return QStringLiteral("RedirectRefused");
        case TransportError::Kind::ResponseTooLarge: return QStringLiteral("ResponseTooLarge");
        case TransportError::Kind::Other: return QStringLiteral("Other");
        }
    } catch (const Cancelled &) {
        return QStringLiteral("Cancelled");
    } catch (const UserFacingError &other) {
        return other.userFacingText();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    }
    return QStringLiteral("unknown");
}

// How one operation ended, and how long it took from its start.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    QByteArray describe() const { return value ? QByteArray("a value") : "the error " + errorName(error).toUtf8(); }
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Starts the operation and turns the event loop until it ends.
template<typename Start>
auto run(Start start)
{
    return QCoro::waitFor(capture(start()));
}

using DecodedQuery = QList<std::pair<QString, QString>>;

// A raw query split at "&" and "=", each part percent-decoded; "+" stays a plus.
inline DecodedQuery decodeQuery(const QByteArray &rawQuery)
{
    DecodedQuery items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &pair : rawQuery.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

// Whether a raw query carries nothing raw but letters, digits, the PostgREST syntax characters and
// its own separators, with every other byte as a well-formed %XX escape.
inline bool isFullyEncoded(const QByteArray &rawQuery)
{
    static const QByteArray raw = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.,:!()*-~&=";
    for (qsizetype i = 0; i < rawQuery.size(); ++i) {
        const char c = rawQuery[i];
        if (c == '%') {
            if (i + 2 >= rawQuery.size() || !isxdigit(uchar(rawQuery[i + 1])) || !isxdigit(uchar(rawQuery[i + 2])))
                return false;
            i += 2;
        } else if (!raw.contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace tunora::test

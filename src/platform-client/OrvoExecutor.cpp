#include "OrvoExecutor.h"

#include "CatalogError.h"
#include "OrvoBackendError.h"
#include "OrvoProject.h"
#include "PostgrestQuery.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tunora {

namespace {

bool isReservedInvalidHost(const QUrl &url)
{
    const QString host = url.host().toLower();
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))
        || host.endsWith(QLatin1String(".invalid."));
}

bool saysJWKNotFound(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue message = document.object().value(QLatin1String("message"));
    return message.isString() && message.toString() == QLatin1String("jwk not found");
}

} // namespace

QUrl withOrvoQuery(QUrl url, const OrvoQueryItems &items)
{
    if (items.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    QByteArray query;
    for (const OrvoQueryItem &item : items) {
        if (!query.isEmpty())
            query += '&';
        query += PostgrestQuery::encodeComponent(item.name);
        if (item.value) {
            query += '=';
            query += PostgrestQuery::encodeComponent(*item.value);
        }
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

OrvoURLSession OrvoURLSession::shared()
{
    static const std::shared_ptr<HTTPClient> transport = std::make_shared<URLSessionHTTPClient>();
    return OrvoURLSession{transport, &SteadyClock::instance()};
}

QCoro::Task<QByteArray> orvoPerform(OrvoURLSession session, HttpRequest request, bool retryingJWKNotFound,
                                    std::stop_token stop)
{
    request.timeout = OrvoProject::requestTimeout;
    if (!request.maximumBodyBytes)
        request.maximumBodyBytes = session.maximumBodyBytes;
    request.clock = session.clock;
    if (isReservedInvalidHost(request.url))
        throw TransportError(TransportError::Kind::CannotFindHost);
    const std::shared_ptr<HTTPClient> http = session.http;
    Clock *clock = session.clock;
    for (int attempt = 0;; ++attempt) {
        HttpResult result;
        try {
            result = co_await http->send(request, stop);
        } catch (const CatalogError &) {
            // The transport refuses an address that is not http(s) and an answer without a status.
            throw OrvoBackendError::invalidResponse();
        }
        const int status = result.response.statusCode;
        if (unsigned(status - 200) < 100u)
            co_return result.body;
        if (!retryingJWKNotFound || status != 400 || attempt == 7 || !saysJWKNotFound(result.body))
            throw OrvoBackendError::fromAnswer(status, result.body);
        co_await clock->sleep(std::chrono::milliseconds(std::min(attempt * 200, 1300) + 200), stop);
    }
}

} // namespace tunora

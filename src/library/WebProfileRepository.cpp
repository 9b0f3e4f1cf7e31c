#include "WebProfileRepository.h"

#include "AuthSession.h"
#include "CatalogError.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "RecommendationsError.h"
#include "StrictJsonWriter.h"
#include "UrlPath.h"

namespace tunora {

namespace {

using namespace std::chrono_literals;

constexpr auto preferencePath = u"api/user/news-email-preference";

struct PreferenceUpdate {
    bool subscribed;
    QString source;
    bool promptCompleted;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("subscribed", subscribed);
        json.field("source", source);
        json.field("promptCompleted", promptCompleted);
    }
};

QCoro::Task<NewsEmailPreference> sendForPreference(std::shared_ptr<HTTPClient> client, HttpRequest request, std::stop_token stop)
{
    const HttpResult result = co_await client->send(std::move(request), stop);
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    try {
        co_return StrictJsonReader::read<NewsEmailPreference>(result.body);
    } catch (const JsonReadError &) {
        throw CatalogError::invalidResponse();
    }
}

} // namespace

WebProfileRepository::WebProfileRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client)
    : m_baseURL(std::move(baseURL)), m_auth(std::move(auth)), m_client(std::move(client))
{
}

QCoro::Task<QString> WebProfileRepository::bearerToken(std::stop_token stop)
{
    const std::optional<QString> token = co_await m_auth->sessionToken(stop);
    if (!token || token->isEmpty())
        throw RecommendationsError::unauthorized();
    QString value = *token;
    co_return value;
}

QCoro::Task<NewsEmailPreference> WebProfileRepository::newsEmailPreference(std::stop_token stop)
{
    const QString token = co_await bearerToken(stop);
    HttpRequest request;
    request.url = appendingPath(m_baseURL, preferencePath);
    request.timeout = 60s;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    co_return co_await sendForPreference(m_client, std::move(request), stop);
}

QCoro::Task<NewsEmailPreference> WebProfileRepository::updateNewsEmailPreference(bool subscribed, QString source, std::stop_token stop)
{
    const QString token = co_await bearerToken(stop);
    const bool promptCompleted = source == QLatin1String("signup") || source == QLatin1String("prompt");
    HttpRequest request;
    request.method = "PATCH";
    request.url = appendingPath(m_baseURL, preferencePath);
    request.timeout = 60s;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(PreferenceUpdate{subscribed, source, promptCompleted});
    co_return co_await sendForPreference(m_client, std::move(request), stop);
}

} // namespace tunora

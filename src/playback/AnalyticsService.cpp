#include "AnalyticsService.h"

#include "AuthSession.h"
#include "SendWithSessionToken.h"
#include "StrictJsonWriter.h"
#include "URLSessionHTTPClient.h"
#include "UrlPath.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

using namespace std::chrono_literals;

struct PlayEvent {
    QString songId;
    QString eventType;
    QString source;

    void writeJson(StrictJsonWriter &json) const
    {
        json.field("songId", songId);
        json.field("eventType", eventType);
        json.field("source", source);
    }
};

QCoro::Task<> sendPlay(QUrl apiURL, std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client,
                       PlayEvent event, std::stop_token stop)
{
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = appendingPath(apiURL, u"api/analytics/play");
        request.timeout = 10s;
        request.setHeader("Content-Type", "application/json");
        request.body = StrictJsonWriter::write(event);
        std::optional<QString> token;
        try {
            token = co_await auth->sessionToken(stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            // A guest's play counts as well: without a token it goes out unsigned.
        }
        if (token && !token->isEmpty())
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        co_await sendWithSessionToken(std::move(auth), std::move(client), std::move(request), WithoutToken::SentAsGuest,
                                      stop);
    } catch (...) {
        // Fire and forget: a lost count is not worth the user's attention.
    }
}

} // namespace

AnalyticsService::AnalyticsService(QUrl apiURL, std::shared_ptr<AuthSession> auth)
    : m_apiURL(std::move(apiURL)), m_auth(std::move(auth)), m_client(std::make_shared<URLSessionHTTPClient>())
{
}

AnalyticsService::~AnalyticsService() = default;

QCoro::Task<> AnalyticsService::trackPlay(QString songID, QString eventType, QString source,
                                          std::stop_token stop) const
{
    // Not a coroutine itself: the one that runs owns copies, so it never reaches back into `this`.
    return sendPlay(m_apiURL, m_auth, m_client, PlayEvent{std::move(songID), std::move(eventType), std::move(source)},
                    std::move(stop));
}

} // namespace tunora

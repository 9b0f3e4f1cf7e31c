#include "AnalyticsService.h"

#include "AuthSession.h"
#include "SessionHTTPClient.h"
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

QCoro::Task<> sendPlay(QUrl apiURL, std::shared_ptr<HTTPClient> client, PlayEvent event, std::stop_token stop)
{
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = appendingPath(apiURL, u"api/analytics/play");
        request.timeout = 10s;
        request.setHeader("Content-Type", "application/json");
        request.body = StrictJsonWriter::write(event);
        // A guest's play counts as well: without a token it goes out unsigned.
        co_await client->send(std::move(request), stop);
    } catch (...) {
        // Fire and forget: a lost count is not worth the user's attention.
    }
}

} // namespace

AnalyticsService::AnalyticsService(QUrl apiURL, std::shared_ptr<AuthSession> auth)
    : m_apiURL(std::move(apiURL)), m_auth(std::move(auth)),
      m_client(std::make_shared<SessionHTTPClient>(m_auth, std::make_shared<URLSessionHTTPClient>(),
                                                   SessionHTTPClient::WithoutToken::SentAsGuest))
{
}

AnalyticsService::~AnalyticsService() = default;

QCoro::Task<> AnalyticsService::trackPlay(QString songID, QString eventType, QString source,
                                          std::stop_token stop) const
{
    // Not a coroutine itself: the one that runs owns copies, so it never reaches back into `this`.
    return sendPlay(m_apiURL, m_client, PlayEvent{std::move(songID), std::move(eventType), std::move(source)},
                    std::move(stop));
}

} // namespace tunora

#pragma once

#include "ProfileRepository.h"

#include <QUrl>

#include <memory>

namespace tunora {

class AuthSession;
class HTTPClient;

// The profile service over the web API, with the session token as bearer.
class WebProfileRepository final : public ProfileRepository {
public:
    WebProfileRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client);

    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token stop = {}) override;
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source, std::stop_token stop = {}) override;

    // The session token; throws RecommendationsError::unauthorized() when there is none or it is empty.
    QCoro::Task<QString> bearerToken(std::stop_token stop = {});

private:
    QUrl m_baseURL;
    std::shared_ptr<AuthSession> m_auth;
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tunora

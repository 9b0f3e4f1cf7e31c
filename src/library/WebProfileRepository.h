#pragma once

#include "ProfileRepository.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace tunora {

class AuthSession;
class HTTPClient;

// The profile routes of the web API under "api/", as the signed-in user (a bearer token). Holds no
// state of its own: no cache, nothing persisted.
class WebProfileRepository final : public ProfileRepository {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")

public:
    static constexpr std::chrono::seconds readTimeout{15};
    static constexpr std::chrono::seconds writeTimeout{60};

    WebProfileRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client,
                         QObject *parent = nullptr);
    ~WebProfileRepository() override;

    QCoro::Task<ProfileSummary> fetchSummary(std::stop_token stop = {}) override;
    QCoro::Task<> setName(QString firstName, QString lastName, std::stop_token stop = {}) override;
    QCoro::Task<HttpResult> sendName(QString name, std::chrono::milliseconds timeout, std::stop_token stop = {}) override;
    QCoro::Task<QList<Artist>> followedArtists(std::stop_token stop = {}) override;
    QCoro::Task<QList<Song>> listeningHistory(qint64 limit, std::stop_token stop = {}) override;
    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token stop = {}) override;
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source,
                                                               std::stop_token stop = {}) override;

    // The session token; throws RecommendationsError::unauthorized() when it is absent or empty.
    QCoro::Task<QString> bearerToken(std::stop_token stop = {});

    // The name the web API stores for a first and a last name: the non-blank ones, as given,
    // joined by one space, with spaces and tabs trimmed off the ends.
    static QString joinedName(const QString &firstName, const QString &lastName);

private:
    QUrl m_baseURL;
    std::shared_ptr<AuthSession> m_auth;
    // With the session's token; an empty token is sent, or means nobody is signed in.
    std::shared_ptr<HTTPClient> m_emptySent;
    std::shared_ptr<HTTPClient> m_emptyRefused;
};

} // namespace tunora

#pragma once

#include <QCoroTask>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <memory>
#include <stop_token>

namespace tunora {

class AuthSession;
class HTTPClient;

// Counts plays and views on the web API, for guests too: the session token goes along when there
// is one.
class AnalyticsService {
public:
    AnalyticsService(QUrl apiURL, std::shared_ptr<AuthSession> auth);
    ~AnalyticsService();

    // Posts one event and ignores the answer; never fails, also when stopped. The task holds what
    // it needs itself, so it may outlive the service.
    QCoro::Task<> trackPlay(QString songID, QString eventType, QString source, std::stop_token stop = {}) const;

    const QUrl &apiURL() const { return m_apiURL; }

private:
    QUrl m_apiURL;
    std::shared_ptr<AuthSession> m_auth;
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tunora

// Views receive the app's service as an opaque value.
Q_DECLARE_METATYPE(tunora::AnalyticsService *)

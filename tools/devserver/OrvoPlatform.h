#pragma once

#include "ApiError.h"
#include "SessionTokens.h"
#include "UserDirectory.h"

#include <QHash>
#include <QHttpServer>
#include <QSqlDatabase>

#include <chrono>
#include <memory>

namespace tunora::devserver {

// The backend platform's project under /orvo on the server's own port: its auth service
// (/orvo/auth), a data API with one table of notes (/orvo/data/rest/v1/notes) and two plain routes
// (/orvo/v1/whoami, /orvo/v1/echo). Accounts are the seed's users and those signed up here;
// tokens are HS256 and live on the server's "advance" clock.
class OrvoPlatform {
public:
    struct Settings {
        std::chrono::seconds tokenLifetime{900};
        // A new access token's first requests to the data API are refused with "jwk not found".
        int jwkLag = 0;
        // Every route answers 423 as a paused project does.
        bool paused = false;
    };

    OrvoPlatform(Settings settings, UserDirectory users);
    ~OrvoPlatform();

    void addRoutes(QHttpServer &server);
    void advanceClock(std::chrono::seconds by) { m_offset += by.count(); }

private:
    struct Session {
        QString userId;
        bool active = true;
    };
    struct RefreshToken {
        QString sessionId;
        qint64 issuedAt = 0;
        // Set once it was exchanged: the answer it got and when.
        std::optional<QByteArray> rotatedAnswer;
        qint64 rotatedAt = 0;
    };

    qint64 now() const;
    QHttpServerResponse route(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse auth(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse notes(const QHttpServerRequest &request);
    QJsonObject issue(const UserDirectory::User &user, const QString &sessionId);
    // The caller's user id from a live access token; 401 otherwise.
    QString requireUser(const QHttpServerRequest &request, QString *sessionId = nullptr);
    void endSessionsOf(const QString &userId);

    Settings m_settings;
    UserDirectory m_users;
    qint64 m_offset = 0;
    std::unique_ptr<SessionTokens> m_tokens;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QByteArray, int> m_dataRequestsByToken;
    QString m_connection;
};

} // namespace tunora::devserver

#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tunora::devserver {

// Session tokens as the sign-in service issues them: HS256 JSON web tokens with the user (`sub`),
// the session (`sid`), `iat` and `exp`, signed with a key drawn at each start, so that no token
// outlives the server.
class SessionTokens {
public:
    struct Claims {
        QString userId;
        QString sessionId;
        qint64 expiresAt; // seconds since the epoch
    };

    explicit SessionTokens(std::chrono::seconds lifetime, std::function<qint64()> nowSeconds = {});

    QByteArray issue(const QString &userId, const QString &sessionId) const;
    // The claims of a token with a good signature that has not expired; none otherwise.
    std::optional<Claims> verify(const QByteArray &token) const;

private:
    QByteArray signature(const QByteArray &signingInput) const;

    QByteArray m_key;
    std::chrono::seconds m_lifetime;
    std::function<qint64()> m_now;
};

} // namespace tunora::devserver

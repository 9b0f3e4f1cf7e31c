#pragma once

#include "AuthSession.h"
#include "UserFacingError.h"

namespace tunora::test {

// What the authentication client throws when it cannot give a token.
class AuthClientFailure final : public UserFacingError {
public:
    QString userFacingText() const override { return QStringLiteral("The session could not be renewed."); }
};

// The session a test scripts: a token (or none), or a failing client. Counts the token requests.
class ScriptedAuthSession final : public AuthSession {
public:
    static std::shared_ptr<ScriptedAuthSession> signedIn(const QString &token = QStringLiteral("session-token"))
    {
        auto session = std::make_shared<ScriptedAuthSession>();
        session->token = token;
        return session;
    }
    static std::shared_ptr<ScriptedAuthSession> failing()
    {
        auto session = std::make_shared<ScriptedAuthSession>();
        session->fails = true;
        return session;
    }

    bool isSignedIn() const override { return token.has_value(); }
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token stop = {}) override
    {
        ++tokenRequests;
        if (stop.stop_requested())
            throw Cancelled{};
        if (fails)
            throw AuthClientFailure{};
        // g++ 12 moves from a member named in co_return; hand out a copy.
        std::optional<QString> copy = token;
        co_return copy;
    }

    std::optional<QString> token;
    bool fails = false;
    int tokenRequests = 0;
};

} // namespace tunora::test

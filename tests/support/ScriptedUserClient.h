#pragma once

#include "AuthClient.h"

#include <QCoroTask>

#include <optional>

namespace tunora::test {

// An AuthClient whose signed-in user the test sets, with a session token while there is one. The
// scripted clients derive from it and answer the rest as their tests need.
class ScriptedUserClient : public AuthClient {
public:
    std::optional<ClerkUser> user() const override { return currentUser; }
    void setUser(std::optional<ClerkUser> user)
    {
        currentUser = std::move(user);
        Q_EMIT userChanged();
    }

    QCoro::Task<std::optional<QString>> sessionToken(std::chrono::seconds, std::stop_token) override
    {
        std::optional<QString> token = currentUser ? std::optional<QString>(QStringLiteral("token")) : std::nullopt;
        co_return token;
    }

    std::optional<ClerkUser> currentUser;
};

} // namespace tunora::test

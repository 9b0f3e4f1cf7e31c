#pragma once

#include "AuthClient.h"
#include "ClerkError.h"
#include "UserFacingError.h"

#include <functional>

namespace tunora::test {

// An AuthClient whose answers a test scripts; it records what the flows asked for.
class ScriptedAuthClient final : public AuthClient {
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
    QCoro::Task<ClerkSignIn> signInWithPassword(QString identifier, QString password, std::stop_token) override
    {
        calls.append(QStringLiteral("signIn %1 %2").arg(identifier, password));
        if (failure)
            std::rethrow_exception(failure);
        ClerkSignIn copy = signInAnswer;
        co_return copy;
    }
    QCoro::Task<TransferResult> authenticateWithRedirect(OAuthProvider provider, std::stop_token) override
    {
        calls.append(provider == OAuthProvider::Google ? QStringLiteral("google") : QStringLiteral("apple"));
        if (failure)
            std::rethrow_exception(failure);
        TransferResult copy = transferAnswer;
        co_return copy;
    }
    bool handleCallback(const QUrl &) override { return false; }
    QCoro::Task<> setActive(QString sessionId, std::stop_token) override
    {
        calls.append(QStringLiteral("setActive ") + sessionId);
        if (onSetActive)
            onSetActive();
        co_return;
    }
    QCoro::Task<ClerkSignUp> prepareEmailVerification(QString signUpId, std::stop_token) override
    {
        calls.append(QStringLiteral("emailCode ") + signUpId);
        if (prepareFailure)
            std::rethrow_exception(prepareFailure);
        ClerkSignUp copy = preparedSignUp;
        co_return copy;
    }
    QCoro::Task<ClerkSignUp> preparePhoneVerification(QString signUpId, std::stop_token) override
    {
        calls.append(QStringLiteral("phoneCode ") + signUpId);
        if (prepareFailure)
            std::rethrow_exception(prepareFailure);
        ClerkSignUp copy = preparedSignUp;
        co_return copy;
    }
    QCoro::Task<ClerkSignUp> attemptVerification(QString, QString, QString, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<ClerkSignUp> updateSignUp(QString, QList<std::pair<QString, QString>>, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<> refreshClient(std::stop_token) override { co_return; }
    QCoro::Task<> reloadUser(std::stop_token) override { co_return; }
    QCoro::Task<> updateUser(QString, QString, std::stop_token) override { co_return; }
    QCoro::Task<> signOut(std::stop_token) override
    {
        setUser(std::nullopt);
        co_return;
    }
    QCoro::Task<> deleteUser(std::stop_token) override { co_return; }

    std::optional<ClerkUser> currentUser;
    ClerkSignIn signInAnswer;
    TransferResult transferAnswer;
    ClerkSignUp preparedSignUp;
    std::exception_ptr failure;
    std::exception_ptr prepareFailure;
    std::function<void()> onSetActive;
    QStringList calls;
};

} // namespace tunora::test

/*
 * Answers sign-in, sign-up, verification and user calls from public fields that a test fills in
 * before it starts a flow. The overrides that record append one line of text to `calls`, so a test
 * can compare both the order and the arguments of what was asked. Where a failure and an answer
 * are both scripted, the failure wins. Three private coroutines carry the shared behaviour:
 * scripted answers at once, held can wait for a Wakeup first, and waitForTheBrowser ends only in
 * Cancelled after a stop request. No user appears by itself; a hook such as onSetActive has to set
 * one.
 */
#pragma once

#include "ClerkError.h"
#include "ScriptedUserClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>

#include <functional>

namespace tunora::test {

// An AuthClient whose answers a test scripts; it records what the flows asked for.
class ScriptedAuthClient final : public ScriptedUserClient {
public:
    // Not a coroutine itself: it hands everything to scripted by value, so the values live in that
    // coroutine's frame after this function has returned. The password goes into the record
    // unchanged, which lets a test see whether it was trimmed.
    QCoro::Task<ClerkSignIn> signInWithPassword(QString identifier, QString password, std::stop_token) override
    {
        return scripted(QStringLiteral("signIn %1 %2").arg(identifier, password), failure, signInAnswer);
    }
    QCoro::Task<TransferResult> authenticateWithRedirect(OAuthProvider provider, std::stop_token stop) override
    {
        QString call = provider == OAuthProvider::Google ? QStringLiteral("google") : QStringLiteral("apple");
        // Checked before `failure`, so a scripted failure has no effect on a browser that never
        // returns.
        if (browserNeverReturns)
            return waitForTheBrowser(std::move(call), std::move(stop));
        return scripted(std::move(call), failure, transferAnswer);
    }
    bool handleCallback(const QUrl &) override { return false; }
    QCoro::Task<> setActive(QString sessionId, std::stop_token) override
    {
        calls.append(QStringLiteral("setActive ") + sessionId);
        // The hook runs after the call is recorded and before the task completes. A user set in it
        // is therefore already there when the caller resumes.
        if (onSetActive)
            onSetActive();
        co_return;
    }
    QCoro::Task<ClerkSignUp> prepareEmailVerification(QString signUpId, std::stop_token) override
    {
        // E-mail and phone share prepareFailure and preparedSignUp; only the first word of the
        // record tells them apart.
        return scripted(QStringLiteral("emailCode ") + signUpId, prepareFailure, preparedSignUp);
    }
    QCoro::Task<ClerkSignUp> preparePhoneVerification(QString signUpId, std::stop_token) override
    {
        return scripted(QStringLiteral("phoneCode ") + signUpId, prepareFailure, preparedSignUp);
    }
    QCoro::Task<ClerkSignUp> attemptVerification(QString signUpId, QString strategy, QString code, std::stop_token) override
    {
        return held(QStringLiteral("attempt %1 %2 %3").arg(signUpId, strategy, code), attemptFailure, attemptedSignUp);
    }
    QCoro::Task<ClerkSignUp> updateSignUp(QString signUpId, QList<std::pair<QString, QString>> fields, std::stop_token) override
    {
        // Joined without escaping, in the order given: first_name "Ana" and last_name "Uwase" are
        // recorded as "update sua_1 first_name=Ana&last_name=Uwase".
        QStringList sent;
        for (const auto &[name, value] : fields)
            sent.append(name + u'=' + value);
        return held(QStringLiteral("update %1 %2").arg(signUpId, sent.join(u'&')), updateFailure, updatedSignUp);
    }
    std::optional<ClerkSignUp> signUp() const override { return currentSignUp; }
    QCoro::Task<QUrl> openVerificationPage(QUrl page, std::stop_token stop) override
    {
        // Recorded before the first way out, so a page that could not be opened still shows up in
        // `calls`.
        calls.append(QStringLiteral("open ") + page.toString());
        if (!verificationStarts)
            throw WebVerificationNotStarted{};
        if (verificationCallback) {
            QUrl copy = *verificationCallback;
            co_return copy;
        }
        // Waits until the test stops it.
        Wakeup stopped;
        // Declared after `stopped`, so it is destroyed first and cannot reach a dead Wakeup. If
        // the stop was requested earlier, the callback runs right here, before the wait below has
        // begun.
        std::stop_callback onStop(stop, [&stopped] { stopped.fireLater(); });
        co_await qCoro(&stopped, &Wakeup::fired);
        throw Cancelled{};
    }
    QCoro::Task<> handleVerificationCallback(QUrl callback, std::stop_token) override
    {
        calls.append(QStringLiteral("callback ") + callback.toString());
        co_return;
    }
    QCoro::Task<> refreshClient(std::stop_token) override
    {
        calls.append(QStringLiteral("refresh"));
        if (onRefresh)
            onRefresh();
        co_return;
    }
    QCoro::Task<> reloadUser(std::stop_token) override
    {
        calls.append(QStringLiteral("reload"));
        if (reloadFailure)
            std::rethrow_exception(reloadFailure);
        co_return;
    }
    QCoro::Task<> updateUser(QString firstName, std::optional<QString> lastName, std::stop_token) override
    {
        calls.append(QStringLiteral("updateUser %1|%2").arg(firstName, lastName.value_or(QStringLiteral("<none>"))));
        if (holdUpdateUser)
            co_await qCoro(holdUpdateUser, &Wakeup::fired);
        // Each call uses up one failure from the front, and an empty list means success. With one
        // failure scripted, the first call fails and a retry succeeds. The list is read after the
        // hold, so a test can still add to it while the call waits.
        if (!updateUserFailures.isEmpty())
            std::rethrow_exception(updateUserFailures.takeFirst());
        co_return;
    }
    QCoro::Task<> signOut(std::stop_token) override
    {
        setUser(std::nullopt);
        co_return;
    }
    QCoro::Task<> deleteUser(std::stop_token) override { co_return; }

    ClerkSignIn signInAnswer;
    TransferResult transferAnswer;
    ClerkSignUp preparedSignUp;
    ClerkSignUp attemptedSignUp;
    ClerkSignUp updatedSignUp;
    std::optional<ClerkSignUp> currentSignUp;
    std::optional<QUrl> verificationCallback;
    bool verificationStarts = true;
    // A browser sign-in then waits, as for a user who never comes back, until it is stopped.
    bool browserNeverReturns = false;
    std::exception_ptr failure;
    std::exception_ptr prepareFailure;
    std::exception_ptr attemptFailure;
    std::exception_ptr updateFailure;
    std::exception_ptr reloadFailure;
    QList<std::exception_ptr> updateUserFailures;
    std::function<void()> onRefresh;
    // Not owned. The Wakeup has to outlive the calls that wait on it.
    Wakeup *holdUpdateUser = nullptr;
    // Where set, a sign-up's update and a code's check wait for it to fire before they answer.
    Wakeup *holdContinuation = nullptr;
    std::function<void()> onSetActive;
    QStringList calls;

private:
    QCoro::Task<TransferResult> waitForTheBrowser(QString call, std::stop_token stop)
    {
        calls.append(std::move(call));
        Wakeup stopped;
        std::stop_callback onStop(stop, [&stopped] { stopped.fireLater(); });
        co_await qCoro(&stopped, &Wakeup::fired);
        throw Cancelled{};
    }

    // Records `call`, then fails with `failure` where one is scripted, or answers `answer` as it
    // stands now.
    template<typename T>
    QCoro::Task<T> scripted(QString call, std::exception_ptr failure, T answer)
    {
        calls.append(std::move(call));
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }

    // As scripted, waiting for holdContinuation first where it is set.
    QCoro::Task<ClerkSignUp> held(QString call, std::exception_ptr failure, ClerkSignUp answer)
    {
        // `failure` and `answer` were copied when the call was made. Changing the fields while the
        // call is held affects later calls, not this one.
        calls.append(std::move(call));
        if (holdContinuation)
            co_await qCoro(holdContinuation, &Wakeup::fired);
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
};

// A sign-up ("sua_1") that still lacks the fields `names`, as the service answers one.
inline ClerkSignUp signUpMissing(const QStringList &names)
{
    // Only the id and the missing fields are filled in. With no created session, a flow has to go
    // on asking for details.
    ClerkSignUp signUp;
    signUp.id = QStringLiteral("sua_1");
    for (const QString &name : names)
        signUp.missingFields.append(SignUpField{name});
    return signUp;
}

} // namespace tunora::test

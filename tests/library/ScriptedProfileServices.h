/*
 * Stands in for the account and the profile service so that a test can drive profile code without
 * a network. A test sets the public fields first, runs the code, then reads `calls`. The scripted
 * operations log themselves before they can wait or fail, so failed attempts are listed too.
 * Failures are thrown inside coroutines, so they reach the caller when it awaits the task. The
 * account answers without suspending, while the repository can be held at a gate.
 */
#pragma once

#include "ProfileRepository.h"
#include "ScriptedUserClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QPointer>

namespace tunora::test {

// Carries its text unchanged to `userFacingText()`, so a test can compare what is shown with the
// exact string thrown below.
class ScriptedFailure final : public UserFacingError {
public:
    explicit ScriptedFailure(QString text) : m_text(std::move(text)) {}
    QString userFacingText() const override { return m_text; }

private:
    QString m_text;
};

// The account operations the profile uses, scripted: who is signed in, which operations fail,
// and what was asked. Signing out ends the user here, as the real client does even when the
// service cannot be told.
class ScriptedAccount final : public ScriptedUserClient {
public:
    // The sign-in and sign-up operations finish at once with default-constructed results and leave
    // no entry in `calls`.
    QCoro::Task<ClerkSignIn> signInWithPassword(QString, QString, std::stop_token) override { co_return ClerkSignIn{}; }
    QCoro::Task<TransferResult> authenticateWithRedirect(OAuthProvider, std::stop_token) override { co_return TransferResult{}; }
    bool handleCallback(const QUrl &) override { return false; }
    std::optional<ClerkSignUp> signUp() const override { return std::nullopt; }
    QCoro::Task<QUrl> openVerificationPage(QUrl, std::stop_token) override { co_return QUrl(); }
    QCoro::Task<> handleVerificationCallback(QUrl, std::stop_token) override { co_return; }
    QCoro::Task<> setActive(QString, std::stop_token) override { co_return; }
    QCoro::Task<ClerkSignUp> prepareEmailVerification(QString, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<ClerkSignUp> preparePhoneVerification(QString, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<ClerkSignUp> attemptVerification(QString, QString, QString, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<ClerkSignUp> updateSignUp(QString, QList<std::pair<QString, QString>>, std::stop_token) override { co_return ClerkSignUp{}; }
    QCoro::Task<> refreshClient(std::stop_token) override { co_return; }
    QCoro::Task<> reloadUser(std::stop_token) override { co_return; }
    QCoro::Task<> updateUser(QString firstName, std::optional<QString> maybeLastName, std::stop_token) override
    {
        // A missing last name is treated as an empty one: "Ada" with no last name logs "updateUser
        // [Ada] []" and leaves `lastName` unset.
        const QString lastName = maybeLastName.value_or(QString());
        calls.append(QStringLiteral("updateUser [%1] [%2]").arg(firstName, lastName));
        if (updateFails)
            throw ScriptedFailure(QStringLiteral("The name could not be changed."));
        // Starts from the current user so that fields other than the two names survive. The
        // failure check comes earlier, so a failed update leaves the user untouched.
        ClerkUser changed = currentUser.value_or(ClerkUser{});
        changed.firstName = firstName.isEmpty() ? std::nullopt : std::optional(firstName);
        changed.lastName = lastName.isEmpty() ? std::nullopt : std::optional(lastName);
        setUser(changed);
        co_return;
    }
    QCoro::Task<> signOut(std::stop_token) override
    {
        calls.append(QStringLiteral("signOut"));
        // Must come before the failure check: a caller that catches the error still finds nobody
        // signed in.
        setUser(std::nullopt);
        if (signOutFails)
            throw ScriptedFailure(QStringLiteral("The network is down."));
        co_return;
    }
    // Only records the request or fails; the current user stays set after a successful deletion.
    QCoro::Task<> deleteUser(std::stop_token) override
    {
        calls.append(QStringLiteral("deleteUser"));
        if (deleteFails)
            throw ScriptedFailure(QStringLiteral("The account could not be deleted."));
        co_return;
    }

    bool updateFails = false;
    bool signOutFails = false;
    bool deleteFails = false;
    // Entries are in call order. The repository keeps its own list, so the order between the two
    // objects is not recorded.
    QStringList calls;
};

// A profile repository whose answers a test scripts. `gate`, when set, holds every answer until
// it fires, so a test can end the screen while an operation is out.
class ScriptedProfileRepository final : public ProfileRepository {
public:
    QCoro::Task<ProfileSummary> fetchSummary(std::stop_token) override
    {
        calls.append(QStringLiteral("fetchSummary"));
        co_await held();
        if (summaryFailure)
            std::rethrow_exception(summaryFailure);
        // Read after the hold, so a summary the test sets while the gate is closed is the one
        // returned.
        ProfileSummary copy = summary;
        co_return copy;
    }
    // Does not touch `summary`; a test that expects the new name from a later fetch has to set it
    // there.
    QCoro::Task<> setName(QString firstName, QString lastName, std::stop_token) override
    {
        calls.append(QStringLiteral("setName [%1] [%2]").arg(firstName, lastName));
        co_await held();
        if (setNameFails)
            throw ScriptedFailure(QStringLiteral("The catalog request failed (500)."));
    }
    // The name dialog's request; the profile screen never sends it.
    QCoro::Task<HttpResult> sendName(QString name, std::chrono::milliseconds, std::stop_token) override
    {
        // Answers 204 straight away, without waiting for `gate`.
        calls.append(QStringLiteral("sendName [%1]").arg(name));
        co_return HttpResult{{}, HttpResponse{204, {}, {}}};
    }
    QCoro::Task<QList<Artist>> followedArtists(std::stop_token) override { co_return QList<Artist>{}; }
    QCoro::Task<QList<Song>> listeningHistory(qint64, std::stop_token) override { co_return QList<Song>{}; }
    QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token) override
    {
        calls.append(QStringLiteral("newsEmailPreference"));
        co_await held();
        if (preferenceFails)
            throw ScriptedFailure(QStringLiteral("The catalog request failed (500)."));
        NewsEmailPreference copy = preference;
        co_return copy;
    }
    QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source, std::stop_token) override
    {
        calls.append(QStringLiteral("updateNewsEmailPreference %1 %2").arg(subscribed ? "true" : "false", source));
        co_await held();
        if (updateFails)
            throw ScriptedFailure(QStringLiteral("The catalog request failed (503)."));
        // Without a scripted answer the request is echoed: `subscribed` true gives true, false,
        // "synced" and an empty last field. `preference` is not updated, so a later read still
        // returns the old value.
        NewsEmailPreference copy = updateAnswer.value_or(NewsEmailPreference{subscribed, false, QStringLiteral("synced"), {}});
        co_return copy;
    }

    ProfileSummary summary;
    // Holds any exception type, unlike the flags, which throw a `ScriptedFailure` with fixed text.
    std::exception_ptr summaryFailure;
    bool setNameFails = false;
    NewsEmailPreference preference;
    bool preferenceFails = false;
    std::optional<NewsEmailPreference> updateAnswer;
    bool updateFails = false;
    QPointer<Wakeup> gate;
    QStringList calls;

private:
    QCoro::Task<> held()
    {
        // Waits for the next `fired` after this point; an earlier one is not remembered. With no
        // gate, or one already destroyed, it continues at once. The callers ignore their stop
        // tokens, so requesting a stop does not end the wait.
        if (gate)
            co_await qCoro(gate.data(), &Wakeup::fired);
    }
};

} // namespace tunora::test

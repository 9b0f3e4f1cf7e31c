#pragma once

#include "Clock.h"
#include "OrvoAuth.h"
#include "OrvoBackendError.h"
#include "OrvoSessionStore.h"
#include "SharedRenewal.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tunora {

// The signed-in state of the platform client: its tokens, kept in a session store across launches.
// It lives on the main thread; its operations interleave only where they await.
//
// One refresh at a time: every caller that needs a token while a refresh runs waits for that
// refresh. Its answer is applied once, and only if no sign-in, sign-out or deletion came since it
// started: signing out wins over a refresh in flight. A failed refresh changes nothing (the session
// stays signed in); a caller whose stop is requested ends only its own wait.
//
// A token's remaining life is counted on the lifetime clock from its arrival: the wall clock may
// be set back or ahead by hours meanwhile, and the lifetime clock runs on while the machine sleeps,
// as the platform's own clock does. Only a token restored after a restart takes its age from the
// wall clock (the stored "expiresAt"), which may be wrong: the platform's refusal of such a token
// is met by one refresh (authorized()).
class OrvoSession final : public QObject {
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using WallClock = std::function<qint64()>;

    static constexpr qint64 expiryLeewaySeconds = 60;
    // A longer lifetime counts as this long, so that the expiry cannot overflow.
    static constexpr qint64 longestExpiresInSeconds = 10LL * 365 * 24 * 60 * 60;

    // A session restored from `store`.
    static QCoro::Task<std::shared_ptr<OrvoSession>> create(OrvoAuth auth, std::shared_ptr<OrvoSessionStore> store,
                                                            WallClock wallClock = systemWallClock,
                                                            const Clock *lifetimeClock = &BootClock::instance());
    // The session of the configured project, restored once for all callers.
    static QCoro::Task<std::shared_ptr<OrvoSession>> shared();
    static qint64 systemWallClock();

    bool isSignedIn() const { return m_accessToken.has_value() || m_refreshToken.has_value(); }
    const std::optional<QString> &accessToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const std::optional<qint64> &expiresAtMs() const { return m_expiresAtMs; }

    void apply(const OrvoAuthResponse &response);

    QCoro::Task<OrvoAuthResponse> signIn(QString email, QString password, std::stop_token stop = {});
    QCoro::Task<OrvoAuthResponse> signUp(QString email, QString password, std::stop_token stop = {});
    // The held access token while more than a minute of it remains, else a refreshed one.
    QCoro::Task<QString> validAccessToken(std::stop_token stop = {});
    QCoro::Task<QString> refresh(std::stop_token stop = {});

    template<typename T>
    using Call = std::function<QCoro::Task<T>(QString accessToken)>;
    // `call` with validAccessToken(). When the platform refuses that token (401) although it looked
    // good, the token is refreshed and `call` runs once more with the new one; that call's outcome
    // stands, a second refusal too. A call refused after a sign-in, sign-out or deletion since it
    // started is not sent again: it was another sign-in's. A token handed out on a refusal is not
    // refreshed again for a refusal in the first half of its life: an endpoint that refuses every
    // token costs one refresh in that time, never one per call.
    template<typename T>
    QCoro::Task<T> authorized(Call<T> call, std::stop_token stop = {});
    // The token to send instead of `refused`, which the platform refused; none when the refusal
    // stands.
    QCoro::Task<std::optional<QString>> renewRefused(QString refused, std::stop_token stop = {});
    // Never fails: the server's answer to the sign-out is not waited on for the outcome.
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount(std::optional<QString> password, std::stop_token stop = {});
    void persist();

    // The record of the tokens as the store keeps it, and back; an "expiresAt" that is not a
    // number within years 1970 to 9999 restores as absent.
    QJsonObject record() const;
    void restore(const QJsonObject &record);

private:
    OrvoSession(OrvoAuth auth, std::shared_ptr<OrvoSessionStore> store, WallClock wallClock, const Clock *lifetimeClock);
    qint64 lifetimeNowMs() const { return m_lifetimeClock->now().count(); }
    void forgetTokens();
    // Takes the tokens of an answer unless the session went while it was on its way.
    QCoro::Task<OrvoAuthResponse> applyAnswer(QCoro::Task<OrvoAuthResponse> answer);

    OrvoAuth m_auth;
    std::shared_ptr<OrvoSessionStore> m_store;
    WallClock m_wallClock;
    const Clock *m_lifetimeClock;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    // On the wall clock: what the store keeps for a restart.
    std::optional<qint64> m_expiresAtMs;
    // On the lifetime clock: when the access token came (or was restored), and when it ends.
    qint64 m_receivedAtMs = 0;
    std::optional<qint64> m_endsAtMs;
    // The access token came from a refresh on a refusal, or in place of one that had.
    bool m_renewedOnRefusal = false;
    // Moves on at every sign-in, sign-out and deletion: a refresh started before applies nothing,
    // and a call refused after it is not sent again.
    quint64 m_generation = 0;
    SharedRenewal<OrvoAuthResponse> m_refresh;
};

template<typename T>
QCoro::Task<T> OrvoSession::authorized(Call<T> call, std::stop_token stop)
{
    QPointer<OrvoSession> self(this);
    const quint64 stamp = m_generation;
    const QString token = co_await validAccessToken(stop);
    std::exception_ptr refusal;
    try {
        QCoro::Task<T> first = call(token);
        co_return co_await std::move(first);
    } catch (const OrvoBackendError &error) {
        if (error.kind() != OrvoBackendError::Kind::requestFailed || error.statusCode() != 401)
            throw;
        refusal = std::current_exception();
    }
    if (!self || m_generation != stamp)
        std::rethrow_exception(refusal);
    QCoro::Task<std::optional<QString>> renewal = renewRefused(token, stop);
    const std::optional<QString> renewed = co_await std::move(renewal);
    if (!renewed)
        std::rethrow_exception(refusal);
    QCoro::Task<T> second = call(*renewed);
    co_return co_await std::move(second);
}

} // namespace tunora

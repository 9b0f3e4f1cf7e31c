#pragma once

#include "OrvoAuth.h"
#include "OrvoSessionStore.h"
#include "SharedRenewal.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tunora {

// The signed-in state of the platform client: its tokens, kept in a session store across launches.
// It lives on the main thread; its operations interleave only where they await.
//
// One refresh at a time: every caller that needs a token while a refresh runs waits for that
// refresh. Its answer is applied once, and only if no sign-out or deletion came since it started:
// signing out wins over a refresh in flight. A failed refresh changes nothing (the session stays
// signed in); a caller whose stop is requested ends only its own wait.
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
                                                            WallClock wallClock = systemWallClock);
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
    // Never fails: the server's answer to the sign-out is not waited on for the outcome.
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount(std::optional<QString> password, std::stop_token stop = {});
    void persist();

    // The record of the tokens as the store keeps it, and back; an "expiresAt" that is not a
    // number within years 1970 to 9999 restores as absent.
    QJsonObject record() const;
    void restore(const QJsonObject &record);

private:
    OrvoSession(OrvoAuth auth, std::shared_ptr<OrvoSessionStore> store, WallClock wallClock);
    void forgetTokens();
    // Takes the tokens of an answer unless the session went while it was on its way.
    QCoro::Task<OrvoAuthResponse> applyAnswer(QCoro::Task<OrvoAuthResponse> answer);

    OrvoAuth m_auth;
    std::shared_ptr<OrvoSessionStore> m_store;
    WallClock m_wallClock;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<qint64> m_expiresAtMs;
    // Moves on at every sign-out and deletion: a refresh started before applies nothing.
    quint64 m_generation = 0;
    SharedRenewal<OrvoAuthResponse> m_refresh;
};

} // namespace tunora

#pragma once

#include "SessionTokens.h"
#include "UserDirectory.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace tunora::devserver {

// The sign-in service's frontend API as native apps use it, for the users of seed/users.json:
// clients named by a token in the Authorization header (both ways), password and browser
// (Google, Apple) sign-in with sign-up by transfer, e-mail codes, sessions and their tokens, and
// the signed-in user. The provider pages of the browser sign-in live on a second, plain port.
class FrontendApi {
public:
    struct Settings {
        std::chrono::seconds codeLifetime{600};
        std::chrono::seconds sessionTokenLifetime{60};
        // Sign-up fields beyond the e-mail address: username, first_name, last_name, password,
        // legal_accepted ("terms" names the last).
        QStringList requirements{QStringLiteral("username"), QStringLiteral("legal_accepted")};
    };

    FrontendApi(Settings settings, UserDirectory users, QUrl origin, QUrl providerOrigin);

    // `path` is below /v1 ("client", "client/sign_ins/sia_1", "me").
    QHttpServerResponse handle(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse providerPage(const QString &provider, const QHttpServerRequest &request);
    // The bot check of a sign-up whose address ends in "+check" before the "@": one button, whose
    // POST marks the check passed and sends the browser to the app's callback.
    QHttpServerResponse verificationPage(const QHttpServerRequest &request);

    // Moves the service's clock (codes, session tokens) on, so that tests see expiry without waiting.
    void advanceClock(std::chrono::seconds by);

    // The user of a token with a good signature, not expired, whose session is still live.
    std::optional<QString> userForSessionToken(const QByteArray &token) const;
    // The account of `userId`; none once it is deleted.
    std::optional<UserDirectory::User> account(const QString &userId) const;

    // Told the id of each user who deletes the account, after the account is gone.
    std::function<void(const QString &)> onUserDeleted;

private:
    struct Verification {
        QString status = QStringLiteral("unverified");
        QString strategy;
        std::optional<QString> externalUrl;
        QString code;
        qint64 expiresAt = 0;
        int failedAttempts = 0;
    };
    struct Identity {
        QString provider;
        QString emailAddress;
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        bool emailVerified = false;
    };
    struct SignIn {
        QString id;
        QString clientId;
        QString status;
        std::optional<QString> identifier;
        std::optional<QString> createdSessionId;
        std::optional<Verification> firstFactor;
        std::optional<Identity> identity;
        QString redirectUrl;
    };
    struct SignUp {
        QString id;
        QString clientId;
        std::optional<QString> emailAddress;
        std::optional<QString> username;
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        std::optional<UserDirectory::PasswordHash> password;
        bool legalAccepted = false;
        Verification emailVerification;
        std::optional<QString> createdSessionId;
        QString provider;
        // The bot check, when the address asks for one.
        std::optional<Verification> check;
    };
    struct Session {
        QString id;
        QString clientId;
        QString userId;
        QString status;
    };
    struct Client {
        QString id;
        QByteArray token;
        QStringList sessionIds;
        std::optional<QString> lastActiveSessionId;
        std::optional<QString> signInId;
        std::optional<QString> signUpId;
    };

    Client *clientFor(const QHttpServerRequest &request, bool create);
    Client &requireClient(const QHttpServerRequest &request);
    Session &requireSession(Client &client, const QString &sessionId);
    Session &currentSession(Client &client, const QHttpServerRequest &request);
    QString newId(const char *prefix);
    QString createSession(Client &client, const QString &userId);
    void completeSignUpIfReady(SignUp &signUp);
    QStringList missingFields(const SignUp &signUp) const;

    QHttpServerResponse signInCreate(const QHttpServerRequest &request);
    QHttpServerResponse signUpCreate(const QHttpServerRequest &request);
    QHttpServerResponse signUpAction(const QString &signUpId, const QString &action, const QHttpServerRequest &request);

    QHttpServerResponse envelope(const QJsonValue &response, const Client *client, int status = 200) const;
    QJsonObject userJson(const UserDirectory::User &user) const;
    QJsonObject sessionJson(const Session &session) const;
    QJsonObject signInJson(const SignIn &signIn) const;
    QJsonObject signUpJson(const SignUp &signUp) const;
    QJsonObject clientJson(const Client &client) const;
    static QJsonObject verificationJson(const Verification &verification);
    qint64 now() const;
    // Counts one more event under `key` and throws the service's 429 when `limit` of them fell
    // within the last `window` seconds already.
    void limitRate(QHash<QString, QList<qint64>> &events, const QString &key, int limit, qint64 window);

    Settings m_settings;
    std::chrono::seconds m_clockOffset{0};
    UserDirectory m_users;
    QUrl m_origin;
    QUrl m_providerOrigin;
    SessionTokens m_tokens;
    QHash<QString, Client> m_clients;
    QHash<QByteArray, QString> m_clientByToken;
    QHash<QString, SignIn> m_signIns;
    QHash<QString, SignUp> m_signUps;
    QHash<QString, Session> m_sessions;
    // Provider-page attempt keys, each good for one submission.
    QHash<QString, QString> m_signInByAttempt;
    // Bot-check page keys, by sign-up.
    QHash<QString, QString> m_signUpByCheck;
    // The hosted service's rate limits: new e-mail codes per sign-up and per address, wrong
    // passwords per account. Times in the service's seconds.
    QHash<QString, QList<qint64>> m_codesBySignUp;
    QHash<QString, QList<qint64>> m_codesByAddress;
    QHash<QString, QList<qint64>> m_wrongPasswordsByUser;
};

} // namespace tunora::devserver

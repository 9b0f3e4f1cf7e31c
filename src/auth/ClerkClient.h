#pragma once

#include "AuthClient.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

namespace tunora {

class Clock;

class ClientStore;
class HTTPClient;
class RandomSource;
class UrlOpener;
class Wakeup;

// Our client of the sign-in service's public frontend API: form-encoded requests, JSON answers,
// the native client token in the Authorization header both ways. The host comes from the
// publishable key; without a usable key the client is unconfigured: nobody is signed in and every
// operation fails with ClerkClientError::NotConfigured.
class ClerkClient final : public AuthClient {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<HTTPClient> http;
        std::shared_ptr<ClientStore> store;
        std::shared_ptr<UrlOpener> browser;
        RandomSource *random = nullptr;
        // Milliseconds since the epoch: the browser attempt's lifetime, and how long a stored
        // token has left.
        std::function<qint64()> wallClock;
        // Longest wait for an answer.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
        // Ends a browser sign-in's wait with its lifetime; the steady clock when none is given.
        Clock *clock = nullptr;
        // Counts a received token's lifetime down, the time the machine slept included: a token
        // dies during a suspend. BootClock when none is given.
        Clock *lifetimeClock = nullptr;
    };

    static constexpr std::chrono::minutes browserAttemptLifetime{10};

    ClerkClient(const QString &publishableKey, const QString &applicationId, Services services, QObject *parent = nullptr);
    ~ClerkClient() override;

    // "https://<host>" from a key "pk_test_" or "pk_live_" followed by the base64 of "<host>$";
    // none for anything else, or a host that is not a bare name with an optional port.
    static std::optional<QUrl> frontendApiFromPublishableKey(const QString &key);
    // The publishable key that names `host` ("127.0.0.1:8443").
    static QString publishableKeyForHost(const QString &host);
    // The `exp` of a token, none when it cannot be read.
    static std::optional<qint64> expiryOf(const QString &jwt);
    // The `iat` of a token, none when it cannot be read.
    static std::optional<qint64> issuedAtOf(const QString &jwt);
    // The session (`sid`) a token was issued for, none when it cannot be read.
    static std::optional<QString> sessionOf(const QString &jwt);

    bool isConfigured() const { return m_frontendApi.has_value(); }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_services.requestTimeout = timeout; }
    QUrl redirectUrl() const;

    // Reads the stored client (signed in at once when it had a session), then asks the service for
    // it again. Callbacks handed over before that are handled after it.
    QCoro::Task<> restore(std::stop_token stop = {});
    bool isRestored() const { return m_restored; }

    std::optional<ClerkUser> user() const override;
    QCoro::Task<std::optional<QString>> sessionToken(std::chrono::seconds expirationBuffer, std::stop_token stop = {}) override;
    QCoro::Task<std::optional<QString>> renewRefusedToken(QString refused, std::chrono::seconds expirationBuffer,
                                                          std::stop_token stop = {}) override;
    QCoro::Task<ClerkSignIn> signInWithPassword(QString identifier, QString password, std::stop_token stop = {}) override;
    QCoro::Task<TransferResult> authenticateWithRedirect(OAuthProvider provider, std::stop_token stop = {}) override;
    bool handleCallback(const QUrl &url) override;
    QCoro::Task<> setActive(QString sessionId, std::stop_token stop = {}) override;
    QCoro::Task<ClerkSignUp> prepareEmailVerification(QString signUpId, std::stop_token stop = {}) override;
    QCoro::Task<ClerkSignUp> preparePhoneVerification(QString signUpId, std::stop_token stop = {}) override;
    QCoro::Task<ClerkSignUp> attemptVerification(QString signUpId, QString strategy, QString code, std::stop_token stop = {}) override;
    QCoro::Task<ClerkSignUp> updateSignUp(QString signUpId, QList<std::pair<QString, QString>> fields, std::stop_token stop = {}) override;
    std::optional<ClerkSignUp> signUp() const override;
    QCoro::Task<QUrl> openVerificationPage(QUrl page, std::stop_token stop = {}) override;
    QCoro::Task<> handleVerificationCallback(QUrl callback, std::stop_token stop = {}) override;
    QCoro::Task<> refreshClient(std::stop_token stop = {}) override;
    QCoro::Task<> reloadUser(std::stop_token stop = {}) override;
    QCoro::Task<> updateUser(QString firstName, std::optional<QString> lastName, std::stop_token stop = {}) override;
    QCoro::Task<> signOut(std::stop_token stop = {}) override;
    QCoro::Task<> deleteUser(std::stop_token stop = {}) override;

Q_SIGNALS:
    // A browser sign-in that the app was started or reached by completed without a waiting view.
    void callbackCompleted();

private:
    using Form = QList<std::pair<QString, QString>>;
    struct Answer {
        QByteArray body;
        int status = 0;
        QByteArray clientToken;
    };
    struct CachedToken {
        QString jwt;
        // On the lifetime clock.
        qint64 receivedAtMs;
        qint64 expiresAtMs;
        // Handed out after a refusal, or in place of a token that was: a refusal of it stands for
        // the first half of its life.
        bool renewedOnRefusal = false;
    };
    struct Renewal;
    struct BrowserAttempt;
    struct VerificationAttempt;

    QCoro::Task<Answer> call(QByteArray method, QString path, Form form, std::stop_token stop, Form query = {});
    template<typename T>
    QCoro::Task<T> callForResponse(QByteArray method, QString path, Form form, std::stop_token stop, Form query = {});
    // `justReceived` is false for a client read back from storage.
    void applyClient(std::optional<ClerkClientRecord> client, QByteArray clientJson, bool justReceived = true);
    qint64 lifetimeNowMs() const;
    std::optional<CachedToken> cacheEntry(const QString &jwt, bool justReceived) const;
    void signedOutByService();
    void persist();
    QCoro::Task<std::optional<QString>> renewToken(QString sessionId);
    // Whether `jwt` may be the active session's: its `sid` names it, or cannot be read.
    const ClerkSession *activeSessionOf(const QString &jwt) const;
    QCoro::Task<TransferResult> completeBrowserAttempt(QString signInId, QString nonce);
    void finishAttempt(std::shared_ptr<BrowserAttempt> attempt, std::optional<TransferResult> result,
                       std::exception_ptr error);
    void watchLifetime(std::shared_ptr<BrowserAttempt> attempt);

    std::optional<QUrl> m_frontendApi;
    QString m_applicationId;
    Services m_services;
    std::optional<QByteArray> m_clientToken;
    std::optional<ClerkClientRecord> m_client;
    QByteArray m_clientJson;
    QHash<QString, CachedToken> m_tokens;
    QHash<QString, std::shared_ptr<Renewal>> m_renewals;
    std::shared_ptr<BrowserAttempt> m_attempt;
    std::shared_ptr<VerificationAttempt> m_verification;
    bool m_restored = false;
    QList<QUrl> m_earlyCallbacks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tunora

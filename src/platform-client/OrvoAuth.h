#pragma once

#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "OrvoRecords.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tunora {

// The pair for a native sign-in: 32 random bytes in base64, and the SHA-256 of that text in hex.
struct OrvoNonce {
    QString raw;
    QString hashed;
};

// The REST client of the project's auth service, on OrvoProject::authBaseURL. A call that belongs
// to one auth method checks that the project enables it before anything is built. Each request
// is built by a pure builder (…Request()) that the call then sends.
class OrvoAuth {
public:
    using Metadata = QHash<QString, QString>;
    // Fills the buffer with secure random bytes; false when it cannot.
    using RandomBytes = bool (*)(char *buffer, qsizetype size);

    explicit OrvoAuth(OrvoURLSession session = OrvoURLSession::shared(), OrvoProject project = OrvoProject::current());

    const OrvoProject &project() const { return m_project; }

    HttpRequest signUpRequest(const QString &email, const QString &password) const;
    HttpRequest signInRequest(const QString &email, const QString &password) const;
    HttpRequest requestEmailOTPRequest(const QString &email) const;
    HttpRequest verifyEmailOTPRequest(const QString &email, const QString &otp) const;
    HttpRequest refreshRequest(const QString &refreshToken) const;
    HttpRequest redeemOAuthRequest(const QString &provider, const QString &code) const;
    HttpRequest googleRequest(const QString &idToken, const std::optional<QString> &rawNonce,
                              const Metadata &metadata) const;
    HttpRequest appleRequest(const QString &identityToken, const std::optional<QString> &rawNonce,
                             const std::optional<OrvoAppleFullName> &fullName, const Metadata &metadata) const;
    HttpRequest currentSessionRequest(const QString &accessToken) const;
    HttpRequest signOutRequest(const QString &accessToken, const std::optional<QString> &refreshToken) const;
    HttpRequest deleteAccountRequest(const QString &accessToken, const std::optional<QString> &refreshToken,
                                     const std::optional<QString> &password) const;
    // Nothing is sent; throws OrvoBackendError::invalidResponse when no URL results.
    QUrl oauthStartURL(const QString &provider, const std::optional<QString> &redirectUri = std::nullopt) const;

    QCoro::Task<OrvoAuthResponse> signUp(QString email, QString password, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> signIn(QString email, QString password, std::stop_token stop = {}) const;
    QCoro::Task<OrvoEmailOTPResponse> requestEmailOTP(QString email, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> verifyEmailOTP(QString email, QString otp, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> refresh(QString refreshToken, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> redeemOAuth(QString provider, QString code, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> signInWithGoogle(QString idToken, std::optional<QString> rawNonce,
                                                   Metadata metadata = {}, std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthResponse> signInWithApple(QString identityToken, std::optional<QString> rawNonce,
                                                  std::optional<OrvoAppleFullName> fullName, Metadata metadata = {},
                                                  std::stop_token stop = {}) const;
    QCoro::Task<OrvoAuthSession> currentSession(QString accessToken, std::stop_token stop = {}) const;
    QCoro::Task<> signOut(QString accessToken, std::optional<QString> refreshToken, std::stop_token stop = {}) const;
    QCoro::Task<> deleteAccount(QString accessToken, std::optional<QString> refreshToken,
                                std::optional<QString> password, std::stop_token stop = {}) const;

    // Throws std::system_error when the system cannot give random bytes: a guessable nonce would
    // defeat its purpose.
    static OrvoNonce makeNonce(RandomBytes fill = systemRandomBytes);
    static bool systemRandomBytes(char *buffer, qsizetype size);

private:
    QUrl authURL(QStringView path) const;
    HttpRequest postJSON(QStringView path, const QByteArray &body) const;
    HttpRequest bearerPost(QStringView path, const QString &accessToken, const QByteArray &body) const;

    OrvoURLSession m_session;
    OrvoProject m_project;
};

} // namespace tunora

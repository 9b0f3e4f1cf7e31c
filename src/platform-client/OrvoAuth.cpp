#include "OrvoAuth.h"

#include "OrvoBackendError.h"
#include "UrlPath.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace tunora {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject metadataObject(const OrvoAuth::Metadata &metadata)
{
    QJsonObject object;
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The answer of the current-session call.
struct SessionAnswer {
    OrvoAuthSession session;

    static SessionAnswer fromJson(const StrictJsonReader &json) { return {json.required<OrvoAuthSession>("session")}; }
};

} // namespace

OrvoAuth::OrvoAuth(OrvoURLSession session, OrvoProject project)
    : m_session(std::move(session)), m_project(std::move(project))
{
}

QUrl OrvoAuth::authURL(QStringView path) const
{
    const QUrl url = appendingPath(m_project.authBaseURL, path);
    if (!url.isValid())
        throw OrvoBackendError::invalidResponse();
    return url;
}

HttpRequest OrvoAuth::postJSON(QStringView path, const QByteArray &body) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = authURL(path);
    request.setHeader("Content-Type", "application/json");
    request.body = body;
    return request;
}

HttpRequest OrvoAuth::bearerPost(QStringView path, const QString &accessToken, const QByteArray &body) const
{
    HttpRequest request = postJSON(path, body);
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    return request;
}

HttpRequest OrvoAuth::signUpRequest(const QString &email, const QString &password) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::emailPassword);
    return postJSON(u"/sign-up/email", compact({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
}

HttpRequest OrvoAuth::signInRequest(const QString &email, const QString &password) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::emailPassword);
    return postJSON(u"/sign-in/email", compact({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
}

HttpRequest OrvoAuth::requestEmailOTPRequest(const QString &email) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::emailOtp);
    return postJSON(u"/email-otp/request", compact({{QStringLiteral("email"), email}}));
}

HttpRequest OrvoAuth::verifyEmailOTPRequest(const QString &email, const QString &otp) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::emailOtp);
    return postJSON(u"/email-otp/verify", compact({{QStringLiteral("email"), email}, {QStringLiteral("otp"), otp}}));
}

HttpRequest OrvoAuth::refreshRequest(const QString &refreshToken) const
{
    return postJSON(u"/refresh", compact({{QStringLiteral("refreshToken"), refreshToken}}));
}

HttpRequest OrvoAuth::redeemOAuthRequest(const QString &provider, const QString &code) const
{
    m_project.requireAuthMethod(provider);
    return postJSON(u"/oauth/redeem", compact({{QStringLiteral("provider"), provider}, {QStringLiteral("code"), code}}));
}

HttpRequest OrvoAuth::googleRequest(const QString &idToken, const std::optional<QString> &rawNonce,
                                    const Metadata &metadata) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::google);
    QJsonObject body{{QStringLiteral("idToken"), idToken}, {QStringLiteral("metadata"), metadataObject(metadata)}};
    if (rawNonce)
        body.insert(QStringLiteral("rawNonce"), *rawNonce);
    return postJSON(u"/google/native", compact(body));
}

HttpRequest OrvoAuth::appleRequest(const QString &identityToken, const std::optional<QString> &rawNonce,
                                   const std::optional<OrvoAppleFullName> &fullName, const Metadata &metadata) const
{
    m_project.requireAuthMethod(OrvoProject::AuthMethod::apple);
    QJsonObject body{{QStringLiteral("identityToken"), identityToken},
                     {QStringLiteral("metadata"), metadataObject(metadata)}};
    if (rawNonce)
        body.insert(QStringLiteral("rawNonce"), *rawNonce);
    if (fullName)
        body.insert(QStringLiteral("fullName"), QJsonDocument::fromJson(StrictJsonWriter::write(*fullName)).object());
    return postJSON(u"/apple/native", compact(body));
}

HttpRequest OrvoAuth::currentSessionRequest(const QString &accessToken) const
{
    HttpRequest request;
    request.url = authURL(u"session");
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    return request;
}

HttpRequest OrvoAuth::signOutRequest(const QString &accessToken, const std::optional<QString> &refreshToken) const
{
    QJsonObject body;
    if (refreshToken)
        body.insert(QStringLiteral("refreshToken"), *refreshToken);
    return bearerPost(u"sign-out", accessToken, compact(body));
}

HttpRequest OrvoAuth::deleteAccountRequest(const QString &accessToken, const std::optional<QString> &refreshToken,
                                           const std::optional<QString> &password) const
{
    QJsonObject body;
    if (refreshToken)
        body.insert(QStringLiteral("refreshToken"), *refreshToken);
    if (password)
        body.insert(QStringLiteral("password"), *password);
    return bearerPost(u"delete-account", accessToken, compact(body));
}

QUrl OrvoAuth::oauthStartURL(const QString &provider, const std::optional<QString> &redirectUri) const
{
    m_project.requireAuthMethod(provider);
    // The provider is one segment: a "/" in it must not reach another route.
    const QUrl providerURL = appendingSegment(appendingPath(m_project.authBaseURL, u"oauth"), provider);
    if (providerURL.isEmpty() || !providerURL.isValid())
        throw OrvoBackendError::invalidResponse();
    const QUrl url = appendingPath(providerURL, u"start");
    OrvoQueryItems query;
    if (redirectUri && !redirectUri->isEmpty())
        query.append({QStringLiteral("redirectUri"), *redirectUri});
    return withOrvoQuery(url, query);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::signUp(QString email, QString password, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, signUpRequest(email, password), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::signIn(QString email, QString password, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, signInRequest(email, password), stop);
}

QCoro::Task<OrvoEmailOTPResponse> OrvoAuth::requestEmailOTP(QString email, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoEmailOTPResponse>(m_session, requestEmailOTPRequest(email), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::verifyEmailOTP(QString email, QString otp, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, verifyEmailOTPRequest(email, otp), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::refresh(QString refreshToken, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, refreshRequest(refreshToken), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::redeemOAuth(QString provider, QString code, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, redeemOAuthRequest(provider, code), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::signInWithGoogle(QString idToken, std::optional<QString> rawNonce,
                                                         Metadata metadata, std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, googleRequest(idToken, rawNonce, metadata), stop);
}

QCoro::Task<OrvoAuthResponse> OrvoAuth::signInWithApple(QString identityToken, std::optional<QString> rawNonce,
                                                        std::optional<OrvoAppleFullName> fullName, Metadata metadata,
                                                        std::stop_token stop) const
{
    co_return co_await orvoDecode<OrvoAuthResponse>(m_session, appleRequest(identityToken, rawNonce, fullName, metadata),
                                                    stop);
}

QCoro::Task<OrvoAuthSession> OrvoAuth::currentSession(QString accessToken, std::stop_token stop) const
{
    const SessionAnswer answer = co_await orvoDecode<SessionAnswer>(m_session, currentSessionRequest(accessToken), stop);
    co_return answer.session;
}

QCoro::Task<> OrvoAuth::signOut(QString accessToken, std::optional<QString> refreshToken, std::stop_token stop) const
{
    co_await orvoPerform(m_session, signOutRequest(accessToken, refreshToken), false, stop);
}

QCoro::Task<> OrvoAuth::deleteAccount(QString accessToken, std::optional<QString> refreshToken,
                                      std::optional<QString> password, std::stop_token stop) const
{
    co_await orvoPerform(m_session, deleteAccountRequest(accessToken, refreshToken, password), false, stop);
}

bool OrvoAuth::systemRandomBytes(char *buffer, qsizetype size)
{
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(buffer + filled, size_t(size - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += got;
    }
    return true;
}

OrvoNonce OrvoAuth::makeNonce(RandomBytes fill)
{
    QByteArray bytes(32, '\0');
    if (!fill(bytes.data(), bytes.size()))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "no secure random bytes for a nonce");
    OrvoNonce nonce;
    nonce.raw = QString::fromLatin1(bytes.toBase64());
    nonce.hashed = QString::fromLatin1(QCryptographicHash::hash(nonce.raw.toUtf8(), QCryptographicHash::Sha256).toHex());
    return nonce;
}

} // namespace tunora

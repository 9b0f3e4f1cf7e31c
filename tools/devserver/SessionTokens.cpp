/*
 * Issues and checks signed session tokens. issue() joins an encoded header and payload with a dot
 * and appends their signature; verify() recomputes that signature with the same key before it
 * decodes anything, then checks algorithm, expiry and ids. Both read the time from the same clock
 * function.
 */
#include "SessionTokens.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tunora::devserver {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodedPart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64Url);
}

// Goes through all bytes without stopping at the first difference, so the time taken does not tell
// how much of a signature was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

SessionTokens::SessionTokens(std::chrono::seconds lifetime, std::function<qint64()> nowSeconds)
    : m_key(32, Qt::Uninitialized), m_lifetime(lifetime), m_now(std::move(nowSeconds))
{
    // Fills the 32 bytes as eight 32-bit numbers; the key size must stay a multiple of 4, or the
    // last bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_key.data()), m_key.size() / 4);
    // Calling an empty std::function would throw, so the system clock stands in.
    if (!m_now)
        m_now = [] { return QDateTime::currentSecsSinceEpoch(); };
}

QByteArray SessionTokens::signature(const QByteArray &signingInput) const
{
    return QMessageAuthenticationCode::hash(signingInput, m_key, QCryptographicHash::Sha256).toBase64(base64Url);
}

QByteArray SessionTokens::issue(const QString &userId, const QString &sessionId) const
{
    const qint64 now = m_now();
    const QByteArray signingInput = encodedPart({{"alg", "HS256"}, {"typ", "JWT"}}) + '.'
        + encodedPart({{"sub", userId}, {"sid", sessionId}, {"iat", double(now)}, {"exp", double(now + m_lifetime.count())}});
    return signingInput + '.' + signature(signingInput);
}

std::optional<SessionTokens::Claims> SessionTokens::verify(const QByteArray &token) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // The signature covers the encoded text exactly as received, including the dot.
    if (!sameBytes(signature(parts[0] + '.' + parts[1]), parts[2]))
        return std::nullopt;
    const auto header = QByteArray::fromBase64Encoding(parts[0], base64Url | QByteArray::AbortOnBase64DecodingErrors);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!header || !payload || QJsonDocument::fromJson(*header).object().value("alg").toString() != QLatin1String("HS256"))
        return std::nullopt;
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    const QJsonValue exp = claims.value("exp");
    // A token ends at the second named in exp: issued at 1000 for 60 seconds, it passes at 1059
    // and fails at 1060.
    if (!exp.isDouble() || qint64(exp.toDouble()) <= m_now())
        return std::nullopt;
    const QString user = claims.value("sub").toString();
    const QString session = claims.value("sid").toString();
    if (user.isEmpty() || session.isEmpty())
        return std::nullopt;
    return Claims{user, session, qint64(exp.toDouble())};
}

} // namespace tunora::devserver

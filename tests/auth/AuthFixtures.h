#pragma once

#include "CapturingUrlOpener.h"
#include "ClerkClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tunora::test {

// A token whose only readable claim is its expiry (and a subject); the signature is not checked
// by the app.
inline QString jwtExpiringAt(qint64 expirySeconds)
{
    const auto part = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.'
                               + part({{"sub", "user_1"}, {"exp", double(expirySeconds)}}) + ".c2lnbmF0dXJl");
}

// A token of session sess_1 issued at `issuedSeconds`, as the service writes them.
inline QString jwtIssuedAt(qint64 issuedSeconds, qint64 expirySeconds)
{
    const auto part = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.'
                               + part({{"sub", "user_1"}, {"sid", "sess_1"}, {"iat", double(issuedSeconds)},
                                       {"exp", double(expirySeconds)}})
                               + ".c2lnbmF0dXJl");
}

} // namespace tunora::test

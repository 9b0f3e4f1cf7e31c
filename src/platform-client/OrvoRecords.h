#pragma once

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QString>

#include <optional>

namespace tunora {

// The platform answers in snake_case or camelCase: a field is read under its first key, then,
// when that is missing or null, under the second. A value of the wrong type fails at once. The
// records write camelCase.

template<typename T>
std::optional<T> decodeOptional(const StrictJsonReader &json, JsonKey key)
{
    if (const auto value = json.value(key))
        return value->to<T>();
    return std::nullopt;
}

template<typename T>
std::optional<T> decodeOptional(const StrictJsonReader &json, JsonKey key, JsonKey alternate)
{
    if (auto value = decodeOptional<T>(json, key))
        return value;
    return decodeOptional<T>(json, alternate);
}

// Fails the read with "Missing required key '<key>'".
[[noreturn]] void failMissingKey(const StrictJsonReader &json, JsonKey key);

// The value under `key`, else under `alternate`; else the read fails naming `key`.
template<typename T>
T decodeRequired(const StrictJsonReader &json, JsonKey key)
{
    if (auto value = decodeOptional<T>(json, key))
        return std::move(*value);
    failMissingKey(json, key);
}

template<typename T>
T decodeRequired(const StrictJsonReader &json, JsonKey key, JsonKey alternate)
{
    if (auto value = decodeOptional<T>(json, key, alternate))
        return std::move(*value);
    failMissingKey(json, key);
}

// As decodeRequired, with `fallback` taken before the read fails.
QString decodeRequiredString(const StrictJsonReader &json, JsonKey key, JsonKey alternate,
                             std::optional<QString> fallback = std::nullopt);
inline QString decodeRequiredString(const StrictJsonReader &json, JsonKey key)
{
    return decodeRequired<QString>(json, key);
}

struct OrvoAuthUser {
    QString id;
    std::optional<QString> email;
    std::optional<bool> emailVerified;

    static OrvoAuthUser fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoAuthUser &, const OrvoAuthUser &) = default;
};

struct OrvoAuthSession {
    std::optional<QString> id;
    std::optional<QString> expiresAt;

    static OrvoAuthSession fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoAuthSession &, const OrvoAuthSession &) = default;
};

struct OrvoAuthResponse {
    static constexpr qint64 defaultExpiresIn = 3000;

    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    qint64 expiresIn = defaultExpiresIn;
    std::optional<QString> refreshToken;
    OrvoAuthUser user;
    std::optional<OrvoAuthSession> session;

    static OrvoAuthResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoAuthResponse &, const OrvoAuthResponse &) = default;
};

struct OrvoEmailOTPResponse {
    QString status;
    qint64 expiresInSeconds = 0;

    static OrvoEmailOTPResponse fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoEmailOTPResponse &, const OrvoEmailOTPResponse &) = default;
};

// The name parts a native sign-in may carry; camelCase keys only.
struct OrvoAppleFullName {
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> middleName;
    std::optional<QString> nickname;

    static OrvoAppleFullName fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const OrvoAppleFullName &, const OrvoAppleFullName &) = default;
};

} // namespace tunora

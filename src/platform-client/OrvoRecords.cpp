#include "OrvoRecords.h"

namespace tunora {

void failMissingKey(const StrictJsonReader &json, JsonKey key)
{
    json.fail(QStringLiteral("Missing required key '") + key.name() + QLatin1Char('\''));
}

QString decodeRequiredString(const StrictJsonReader &json, JsonKey key, JsonKey alternate,
                             std::optional<QString> fallback)
{
    if (auto text = decodeOptional<QString>(json, key, alternate))
        return std::move(*text);
    if (fallback)
        return std::move(*fallback);
    failMissingKey(json, key);
}

OrvoAuthUser OrvoAuthUser::fromJson(const StrictJsonReader &json)
{
    return OrvoAuthUser{decodeRequiredString(json, "id"), json.optional<QString>("email"),
                        decodeOptional<bool>(json, "email_verified", "emailVerified")};
}

void OrvoAuthUser::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("email", email);
    json.field("emailVerified", emailVerified);
}

OrvoAuthSession OrvoAuthSession::fromJson(const StrictJsonReader &json)
{
    return OrvoAuthSession{json.optional<QString>("id"), decodeOptional<QString>(json, "expires_at", "expiresAt")};
}

void OrvoAuthSession::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("expiresAt", expiresAt);
}

OrvoAuthResponse OrvoAuthResponse::fromJson(const StrictJsonReader &json)
{
    OrvoAuthResponse response;
    response.tokenType = decodeRequiredString(json, "token_type", "tokenType", QStringLiteral("Bearer"));
    response.accessToken = decodeRequiredString(json, "access_token", "accessToken", std::nullopt);
    response.expiresIn = decodeOptional<qint64>(json, "expires_in", "expiresIn").value_or(defaultExpiresIn);
    if (response.expiresIn < 1)
        response.expiresIn = defaultExpiresIn;
    response.refreshToken = decodeOptional<QString>(json, "refresh_token", "refreshToken");
    response.user = decodeRequired<OrvoAuthUser>(json, "user");
    response.session = json.optional<OrvoAuthSession>("session");
    return response;
}

void OrvoAuthResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("tokenType", tokenType);
    json.field("accessToken", accessToken);
    json.field("expiresIn", expiresIn);
    json.field("refreshToken", refreshToken);
    json.field("user", user);
    json.field("session", session);
}

OrvoEmailOTPResponse OrvoEmailOTPResponse::fromJson(const StrictJsonReader &json)
{
    return OrvoEmailOTPResponse{decodeRequiredString(json, "status"),
                                decodeOptional<qint64>(json, "expires_in_seconds", "expiresInSeconds").value_or(0)};
}

void OrvoEmailOTPResponse::writeJson(StrictJsonWriter &json) const
{
    json.field("status", status);
    json.field("expiresInSeconds", expiresInSeconds);
}

OrvoAppleFullName OrvoAppleFullName::fromJson(const StrictJsonReader &json)
{
    return OrvoAppleFullName{json.optional<QString>("givenName"), json.optional<QString>("familyName"),
                             json.optional<QString>("middleName"), json.optional<QString>("nickname")};
}

void OrvoAppleFullName::writeJson(StrictJsonWriter &json) const
{
    json.field("givenName", givenName);
    json.field("familyName", familyName);
    json.field("middleName", middleName);
    json.field("nickname", nickname);
}

} // namespace tunora

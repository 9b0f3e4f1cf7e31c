#pragma once

#include "UserFacingError.h"

namespace tunora {

// The error kinds of the recommendations and profile calls; pages show userFacingText() unchanged.
class RecommendationsError final : public UserFacingError {
public:
    enum class Kind { Server, InvalidConfiguration, InvalidResponse, Unauthorized };

    static RecommendationsError server(int statusCode) { return RecommendationsError(Kind::Server, statusCode); }
    static RecommendationsError invalidConfiguration() { return RecommendationsError(Kind::InvalidConfiguration); }
    static RecommendationsError invalidResponse() { return RecommendationsError(Kind::InvalidResponse); }
    static RecommendationsError unauthorized() { return RecommendationsError(Kind::Unauthorized); }
    // Unauthorized, told in the words of what the user asked for.
    static RecommendationsError signInNeeded(QString text)
    {
        RecommendationsError error(Kind::Unauthorized);
        error.m_text = std::move(text);
        return error;
    }

    Kind kind() const { return m_kind; }
    // Meaningful for Kind::Server only.
    int statusCode() const { return m_statusCode; }
    QString userFacingText() const override;

private:
    explicit RecommendationsError(Kind kind, int statusCode = 0) : m_kind(kind), m_statusCode(statusCode) {}

    Kind m_kind;
    int m_statusCode;
    QString m_text;
};

} // namespace tunora

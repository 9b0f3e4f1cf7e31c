#pragma once

#include "UserFacingError.h"

namespace tunora {

// The data layer's error kinds; pages show userFacingText() unchanged.
class CatalogError final : public UserFacingError {
public:
    enum class Kind { Server, InvalidConfiguration, InvalidResponse, NotFound };

    static CatalogError server(int statusCode) { return CatalogError(Kind::Server, statusCode); }
    static CatalogError invalidConfiguration() { return CatalogError(Kind::InvalidConfiguration); }
    static CatalogError invalidResponse() { return CatalogError(Kind::InvalidResponse); }
    static CatalogError notFound() { return CatalogError(Kind::NotFound); }

    Kind kind() const { return m_kind; }
    // Meaningful for Kind::Server only.
    int statusCode() const { return m_statusCode; }
    // The case's name as the configuration fallback line prints it.
    QString caseName() const;
    QString userFacingText() const override;

    friend bool operator==(const CatalogError &a, const CatalogError &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::Server || a.m_statusCode == b.m_statusCode);
    }

private:
    explicit CatalogError(Kind kind, int statusCode = 0) : m_kind(kind), m_statusCode(statusCode) {}

    Kind m_kind;
    int m_statusCode;
};

} // namespace tunora

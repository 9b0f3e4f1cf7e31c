#include "CatalogError.h"

namespace tunora {

QString CatalogError::caseName() const
{
    switch (m_kind) {
    case Kind::Server: return QStringLiteral("server");
    case Kind::InvalidConfiguration: return QStringLiteral("invalidConfiguration");
    case Kind::InvalidResponse: return QStringLiteral("invalidResponse");
    case Kind::NotFound: return QStringLiteral("notFound");
    }
    return {};
}

QString CatalogError::userFacingText() const
{
    switch (m_kind) {
    case Kind::Server:
        return QStringLiteral("The catalog request failed (%1).").arg(m_statusCode);
    case Kind::InvalidConfiguration: return QStringLiteral("The catalog is not configured.");
    case Kind::InvalidResponse: return QStringLiteral("Tunora returned data the app could not read.");
    case Kind::NotFound: return QStringLiteral("This item is no longer available.");
    }
    return {};
}

} // namespace tunora

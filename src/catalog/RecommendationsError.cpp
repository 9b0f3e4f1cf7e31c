#include "RecommendationsError.h"

namespace tunora {

QString RecommendationsError::userFacingText() const
{
    if (!m_text.isEmpty())
        return m_text;
    switch (m_kind) {
    case Kind::Server: return QStringLiteral("Recommendations are unavailable (%1).").arg(m_statusCode);
    case Kind::InvalidConfiguration: return QStringLiteral("Recommendations are not configured.");
    case Kind::InvalidResponse: return QStringLiteral("Tunora returned recommendations the app could not read.");
    case Kind::Unauthorized: return QStringLiteral("Sign in to see your recommendations.");
    }
    return {};
}

} // namespace tunora

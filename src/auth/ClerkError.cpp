/*
 * Words the two sign-in error types for the person at the screen: a service error prefers the text
 * the service sent, while a client error picks a fixed sentence by its kind.
 */
#include "ClerkError.h"

namespace tunora {

QString ClerkAPIError::userFacingText() const
{
    if (m_record.longMessage && !m_record.longMessage->isEmpty())
        return *m_record.longMessage;
    if (m_record.message && !m_record.message->isEmpty())
        return *m_record.message;
    return QStringLiteral("The sign-in service refused the request (%1).").arg(m_record.code);
}

QString ClerkClientError::userFacingText() const
{
    switch (m_kind) {
    case Kind::NotConfigured: return QStringLiteral("Sign-in is not available in this build.");
    case Kind::InvalidResponse: return QStringLiteral("The sign-in service returned data the app could not read.");
    // The one text here that shows the status: 503 ends it in "(503)", and an error built without
    // a status would read "(0)".
    case Kind::Unavailable: return QStringLiteral("The sign-in service is unavailable (%1).").arg(m_status);
    case Kind::NoSession: return QStringLiteral("Nobody is signed in.");
    case Kind::NoSignInInProgress: return QStringLiteral("No sign-in is in progress. Please start again.");
    case Kind::Superseded: return QStringLiteral("The sign-in was cancelled.");
    case Kind::BrowserSignInExpired:
        return QStringLiteral("The sign-in in your browser did not finish in time. Please try again.");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

} // namespace tunora

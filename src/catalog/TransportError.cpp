/*
 * Gives each kind of transport failure a fixed English sentence for the user, chosen from m_kind
 * alone, so errors that compare equal also read the same.
 */
#include "TransportError.h"

namespace tunora {

QString TransportError::userFacingText() const
{
    // Without a default label, compilers that check enum switches can warn when a new Kind has no
    // text.
    switch (m_kind) {
    case Kind::TimedOut: return QStringLiteral("The request timed out.");
    case Kind::NotConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case Kind::CannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case Kind::CannotConnect: return QStringLiteral("Could not connect to the server.");
    case Kind::ConnectionLost: return QStringLiteral("The network connection was lost.");
    case Kind::SecureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    case Kind::RedirectRefused: return QStringLiteral("The server redirected the request to another site.");
    case Kind::ResponseTooLarge: return QStringLiteral("The server's answer was too large.");
    case Kind::Other: return QStringLiteral("The request could not be completed.");
    }
    // Only a value outside the enumerators gets here, and it yields a null string.
    return {};
}

} // namespace tunora

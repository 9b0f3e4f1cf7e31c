/*
 * Answers each token request with no token, or with Cancelled if a stop was already requested.
 */
#include "SignedOutAuthSession.h"

#include "UserFacingError.h"

namespace tunora {

QCoro::Task<std::optional<QString>> SignedOutAuthSession::sessionToken(std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled{};
    co_return std::nullopt;
}

} // namespace tunora

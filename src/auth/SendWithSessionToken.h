#pragma once

#include "HTTPClient.h"

#include <QCoroTask>

#include <memory>
#include <stop_token>

namespace tunora {

class AuthSession;

// What a request does when its refused token cannot be replaced: the refusal stands (and the
// caller's own rule for it applies), or the request goes once more without a token, as a guest's
// would, for the calls that go on without one when no token can be had.
enum class WithoutToken { RefusalStands, SentAsGuest };

// Sends a request of the program's own web services that carries the session's token as
// "Authorization: Bearer <token>". A refusal (401) of that token is met by one renewal and one
// retry with the renewed token; when the server refuses the renewed token as well, the session
// ends on this device. When no token can replace the refused one, `withoutToken` decides; a
// renewal that failed on the way (the session still signed in) is thrown to a caller whose
// refusal stands. Every other answer is the caller's to read.
QCoro::Task<HttpResult> sendWithSessionToken(std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client,
                                             HttpRequest request, WithoutToken withoutToken, std::stop_token stop = {});

} // namespace tunora

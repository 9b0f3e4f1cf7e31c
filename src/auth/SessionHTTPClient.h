#pragma once

#include "HTTPClient.h"

#include <exception>
#include <memory>

namespace tunora {

class AuthSession;

// A request that goes only with a session token found nobody signed in; nothing was sent.
struct SignInRequired final : std::exception {
    const char *what() const noexcept override { return "nobody is signed in"; }
};

// Sends requests of the program's own web services as the signed-in user: takes the session's
// token, sends it as "Authorization: Bearer <token>", and meets a refusal (401) of that token with
// one renewal and one more send. A token fresh from that renewal and refused as well fails its
// request with the refusal: the session stays, as only the sign-in service ends it. Every other
// answer is the caller's to read.
//
// A request's `timeout` covers the whole exchange: the wait for its token, a renewal and both
// sends. Waiting longer fails it as TransportError::TimedOut. The time is kept on
// `request.clock` when it is set.
class SessionHTTPClient final : public HTTPClient {
public:
    enum class WithoutToken {
        // Nobody signed in throws SignInRequired before anything is sent; a token that cannot be
        // had throws its own error, and so does a renewal that failed while the session stays.
        Required,
        // When no token can be had, the request goes without one, as a guest's would.
        SentAsGuest,
    };

    // What an empty token means to a request that requires one; with guests allowed, an empty
    // token sends a guest's request.
    enum class EmptyToken {
        MeansSignedOut,
        // Sent as it is (and never renewed): the server decides.
        Sent,
    };

    // Without `auth`, every request goes as a guest's.
    SessionHTTPClient(std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> transport, WithoutToken withoutToken,
                      EmptyToken emptyToken = EmptyToken::MeansSignedOut);

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override;

private:
    std::shared_ptr<AuthSession> m_auth;
    std::shared_ptr<HTTPClient> m_transport;
    WithoutToken m_withoutToken;
    EmptyToken m_emptyToken;
};

} // namespace tunora

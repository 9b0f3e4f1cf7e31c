#pragma once

#include "AuthSession.h"

namespace tunora {

// The session while the app has no sign-in: nobody is ever signed in and there is no token, so
// guests get previews and the on-device mix, and calls that need a user fail as unauthorized
// before anything is sent.
class SignedOutAuthSession final : public AuthSession {
public:
    bool isSignedIn() const override { return false; }
    QCoro::Task<std::optional<QString>> sessionToken(std::stop_token stop = {}) override;
};

} // namespace tunora

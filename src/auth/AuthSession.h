#pragma once

#include "UserFacingError.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>

namespace tunora {

// The signed-in state as repositories and services see it. One instance serves the whole process;
// repositories hold it for their lifetime.
class AuthSession {
public:
    virtual ~AuthSession() = default;

    // Whether a user is signed in now. Main thread; never fails.
    virtual bool isSignedIn() const = 0;

    // The current session's token, renewed first when it expires within 10 seconds; none when
    // nobody is signed in. Asked for on the main thread just before a request is built. Throws the
    // authentication client's own error when it fails, Cancelled once `stop` is requested.
    virtual QCoro::Task<std::optional<QString>> sessionToken(std::stop_token stop = {}) = 0;

    // The server refused (401) `refused`, a token this session handed out: a server whose clock
    // is ahead of ours takes a token for expired that we still count as good. Gives the session's
    // token after one renewal, shared by every caller refused meanwhile (a token renewed since is
    // given at once); none when nobody is signed in, `refused` was another session's, `refused`
    // itself came from such a renewal (or replaced one near its end) and has not lived half its
    // life yet (an endpoint that refuses a fresh token gets no other until then), or the session
    // cannot renew: the refusal then stands. Throws what sessionToken() throws; when the service
    // ends the session instead, it is signed out.
    virtual QCoro::Task<std::optional<QString>> renewRefusedToken(QString refused, std::stop_token stop = {})
    {
        Q_UNUSED(refused);
        if (stop.stop_requested())
            throw Cancelled{};
        co_return std::nullopt;
    }
};

} // namespace tunora

#pragma once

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
};

} // namespace tunora

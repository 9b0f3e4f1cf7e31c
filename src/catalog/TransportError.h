#pragma once

#include "UserFacingError.h"

namespace tunora {

// A transfer that failed below HTTP. The texts are fixed: Qt's own error strings carry URLs
// and library wording.
class TransportError final : public UserFacingError {
public:
    enum class Kind {
        TimedOut,
        // The machine has no route to the network (cable out, no Wi-Fi).
        NotConnectedToInternet,
        CannotFindHost,
        CannotConnect,
        ConnectionLost,
        SecureConnectionFailed,
        RedirectRefused,
        // Longer than the request allowed; the transfer was stopped.
        ResponseTooLarge,
        Other,
    };

    explicit TransportError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString userFacingText() const override;

    friend bool operator==(const TransportError &a, const TransportError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace tunora

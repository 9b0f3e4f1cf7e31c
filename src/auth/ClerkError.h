#pragma once

#include "ClerkRecords.h"
#include "UserFacingError.h"

namespace tunora {

// An error the sign-in service answered with: its first error record.
class ClerkAPIError final : public UserFacingError {
public:
    explicit ClerkAPIError(ClerkAPIErrorRecord record, int status = 0) : m_record(std::move(record)), m_status(status) {}

    const ClerkAPIErrorRecord &record() const { return m_record; }
    QString code() const { return m_record.code; }
    const std::optional<QString> &message() const { return m_record.message; }
    const std::optional<QString> &longMessage() const { return m_record.longMessage; }
    int status() const { return m_status; }
    // The long message, else the message, else a generic text; an empty text counts as absent so
    // that no banner is empty.
    QString userFacingText() const override;

private:
    ClerkAPIErrorRecord m_record;
    int m_status;
};

// Failures of the client itself, apart from the service's own errors and the transport's.
class ClerkClientError final : public UserFacingError {
public:
    enum class Kind {
        // No publishable key, or one that names no https host.
        NotConfigured,
        InvalidResponse,
        // A 5xx answer; the status is kept.
        Unavailable,
        // A call that needs a signed-in user, a sign-in in progress or a pending browser attempt
        // made without one.
        NoSession,
        NoSignInInProgress,
        // A browser sign-in that a newer attempt replaced.
        Superseded,
        // A browser sign-in whose callback did not come within the attempt's lifetime.
        BrowserSignInExpired,
    };

    explicit ClerkClientError(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}
    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString userFacingText() const override;

    friend bool operator==(const ClerkClientError &a, const ClerkClientError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status;
    }

private:
    Kind m_kind;
    int m_status;
};

} // namespace tunora

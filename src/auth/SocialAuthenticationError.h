#pragma once

#include "ClerkRecords.h"
#include "UserFacingError.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tunora {

// The errors of the sign-in sheet's flows, with the texts the sheet shows.
class SocialAuthenticationError final : public UserFacingError {
public:
    struct Incomplete {
        std::optional<QString> details;
        friend bool operator==(const Incomplete &, const Incomplete &) = default;
    };
    struct MissingRequirements {
        QList<SignUpField> fields;
        QList<SignUpField> unverified;
        friend bool operator==(const MissingRequirements &, const MissingRequirements &) = default;
    };
    struct VerificationFailed {
        QString message;
        friend bool operator==(const VerificationFailed &, const VerificationFailed &) = default;
    };
    struct SignInNeedsContinuation {
        // The raw status text of the sign-in.
        QString status;
        friend bool operator==(const SignInNeedsContinuation &, const SignInNeedsContinuation &) = default;
    };
    struct Clerk {
        QString message;
        friend bool operator==(const Clerk &, const Clerk &) = default;
    };
    struct SessionUnavailable {
        friend bool operator==(const SessionUnavailable &, const SessionUnavailable &) = default;
    };
    using Case = std::variant<Incomplete, MissingRequirements, VerificationFailed, SignInNeedsContinuation, Clerk, SessionUnavailable>;

    explicit SocialAuthenticationError(Case value) : m_case(std::move(value)) {}
    const Case &value() const { return m_case; }
    QString userFacingText() const override { return errorDescription(); }
    QString errorDescription() const;

    // The display name of a sign-up field.
    static QString describe(const SignUpField &field);
    // The display text of a sign-in status.
    static QString describeStatus(const QString &status);

    friend bool operator==(const SocialAuthenticationError &a, const SocialAuthenticationError &b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

// The text the sign-in sheet shows for an error.
QString authErrorMessage(const std::exception &error);

} // namespace tunora

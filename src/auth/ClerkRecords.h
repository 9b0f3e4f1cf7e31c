#pragma once

#include "StrictJsonReader.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tunora {

// The sign-in service's records as its frontend API sends them (snake_case keys), reduced to the
// fields the app reads. Each keeps its raw JSON so that the client record can be stored and read
// back after a restart without loss.

// The service's error record.
struct ClerkAPIErrorRecord {
    QString code;
    std::optional<QString> message;
    std::optional<QString> longMessage;

    static ClerkAPIErrorRecord fromJson(const StrictJsonReader &json);
    friend bool operator==(const ClerkAPIErrorRecord &, const ClerkAPIErrorRecord &) = default;
};

struct ClerkVerification {
    QString status;
    std::optional<QString> strategy;
    std::optional<ClerkAPIErrorRecord> error;
    std::optional<QString> externalVerificationRedirectUrl;

    static ClerkVerification fromJson(const StrictJsonReader &json);
    friend bool operator==(const ClerkVerification &, const ClerkVerification &) = default;
};

struct ClerkUser {
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> username;
    std::optional<QString> imageUrl;
    // The address of the primary e-mail, when the user has one.
    std::optional<QString> primaryEmailAddress;

    static ClerkUser fromJson(const StrictJsonReader &json);
    friend bool operator==(const ClerkUser &, const ClerkUser &) = default;
};

struct ClerkSession {
    QString id;
    QString status;
    ClerkUser user;
    // The token the answer carried, when it carried one.
    std::optional<QString> lastActiveToken;

    static ClerkSession fromJson(const StrictJsonReader &json);
};

// One field of a sign-up, by its raw name ("email_address", "oauth_google", ...).
struct SignUpField {
    QString rawValue;

    bool isOAuthProvider() const { return rawValue.startsWith(QLatin1String("oauth_")); }
    friend bool operator==(const SignUpField &, const SignUpField &) = default;
};

struct ClerkSignIn {
    QString id;
    // The raw status text: "complete", "needs_first_factor", ...
    QString status;
    std::optional<QString> createdSessionId;
    std::optional<QString> identifier;
    std::optional<ClerkVerification> firstFactorVerification;

    static ClerkSignIn fromJson(const StrictJsonReader &json);
};

struct ClerkSignUp {
    QString id;
    QString status;
    std::optional<QString> createdSessionId;
    QList<SignUpField> requiredFields;
    QList<SignUpField> missingFields;
    QList<SignUpField> unverifiedFields;
    // Present verifications in the order the service lists them.
    QList<std::pair<QString, ClerkVerification>> verifications;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> username;
    std::optional<QString> emailAddress;
    std::optional<QString> phoneNumber;

    static ClerkSignUp fromJson(const StrictJsonReader &json);
};

using TransferResult = std::variant<ClerkSignIn, ClerkSignUp>;

// The device's client: its sessions and the sign-in or sign-up in progress.
struct ClerkClientRecord {
    QString id;
    QList<ClerkSession> sessions;
    std::optional<QString> lastActiveSessionId;
    std::optional<ClerkSignIn> signIn;
    std::optional<ClerkSignUp> signUp;

    static ClerkClientRecord fromJson(const StrictJsonReader &json);
    // The active session: the last active one when it is active, else none.
    const ClerkSession *activeSession() const;
};

} // namespace tunora

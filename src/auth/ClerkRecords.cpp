/*
 * Builds the sign-in records from JSON, from the outside in: a client reads its sessions, sign-in
 * and sign-up, a session its user and token, and a verification its error. The fromJson functions
 * share no state; each takes a reader and returns a finished record by value. Lists read as
 * optional become empty when absent, so callers can loop over them without a check. activeSession
 * works on the finished record alone.
 */
#include "ClerkRecords.h"

namespace tunora {

namespace {

// Keeps the order and any duplicates, and checks no name against a known set, so a field name new
// to the app still gets through.
QList<SignUpField> fieldsOf(const StrictJsonReader &json, JsonKey key)
{
    QList<SignUpField> fields;
    for (const QString &name : json.optional<QList<QString>>(key).value_or(QList<QString>{}))
        fields.append(SignUpField{name});
    return fields;
}

} // namespace

ClerkAPIErrorRecord ClerkAPIErrorRecord::fromJson(const StrictJsonReader &json)
{
    // The values go in by position, in the order the struct declares its members; the two optional
    // texts share a type, so swapping them would still compile.
    return {json.required<QString>("code"), json.optional<QString>("message"), json.optional<QString>("long_message")};
}

ClerkVerification ClerkVerification::fromJson(const StrictJsonReader &json)
{
    return {json.required<QString>("status"), json.optional<QString>("strategy"),
            json.optional<ClerkAPIErrorRecord>("error"), json.optional<QString>("external_verification_redirect_url")};
}

namespace {

// Needed only while a user is read, to match an address to the primary id.
struct EmailAddressRecord {
    QString id;
    QString emailAddress;

    static EmailAddressRecord fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("id"), json.required<QString>("email_address")};
    }
};

struct TokenRecord {
    QString jwt;

    static TokenRecord fromJson(const StrictJsonReader &json) { return {json.required<QString>("jwt")}; }
};

} // namespace

ClerkUser ClerkUser::fromJson(const StrictJsonReader &json)
{
    ClerkUser user{json.required<QString>("id"), json.optional<QString>("first_name"),
                   json.optional<QString>("last_name"), json.optional<QString>("username"),
                   json.optional<QString>("image_url"), std::nullopt};
    // The user names its primary address by id only, so the text has to be looked up in the list:
    // id "b" among "a" and "b" takes the address of "b". Without an id or a match the field stays
    // empty; the first address is no fallback.
    const auto primary = json.optional<QString>("primary_email_address_id");
    for (const auto &address : json.optional<QList<EmailAddressRecord>>("email_addresses").value_or(QList<EmailAddressRecord>{})) {
        if (primary && address.id == *primary)
            user.primaryEmailAddress = address.emailAddress;
    }
    return user;
}

ClerkSession ClerkSession::fromJson(const StrictJsonReader &json)
{
    ClerkSession session{json.required<QString>("id"), json.required<QString>("status"),
                         json.required<ClerkUser>("user"), std::nullopt};
    // Lifts the jwt out of its nested object; a session without a token is still a full record.
    if (const auto token = json.optional<TokenRecord>("last_active_token"))
        session.lastActiveToken = token->jwt;
    return session;
}

ClerkSignIn ClerkSignIn::fromJson(const StrictJsonReader &json)
{
    return {json.required<QString>("id"), json.required<QString>("status"),
            json.optional<QString>("created_session_id"), json.optional<QString>("identifier"),
            json.optional<ClerkVerification>("first_factor_verification")};
}

ClerkSignUp ClerkSignUp::fromJson(const StrictJsonReader &json)
{
    ClerkSignUp signUp{
        .id = json.required<QString>("id"),
        .status = json.required<QString>("status"),
        .createdSessionId = json.optional<QString>("created_session_id"),
        .requiredFields = fieldsOf(json, "required_fields"),
        .missingFields = fieldsOf(json, "missing_fields"),
        .unverifiedFields = fieldsOf(json, "unverified_fields"),
        .verifications = {},
        .firstName = json.optional<QString>("first_name"),
        .lastName = json.optional<QString>("last_name"),
        .username = json.optional<QString>("username"),
        .emailAddress = json.optional<QString>("email_address"),
        .phoneNumber = json.optional<QString>("phone_number"),
    };
    // The list follows the order of the calls below, and other keys in the object are not read.
    if (const auto verifications = json.value("verifications")) {
        const StrictJsonReader map = verifications->toObject();
        const auto add = [&](const QString &name, std::optional<ClerkVerification> verification) {
            if (verification)
                signUp.verifications.append(std::pair<QString, ClerkVerification>(name, std::move(*verification)));
        };
        add(QStringLiteral("email_address"), map.optional<ClerkVerification>("email_address"));
        add(QStringLiteral("phone_number"), map.optional<ClerkVerification>("phone_number"));
        add(QStringLiteral("web3_wallet"), map.optional<ClerkVerification>("web3_wallet"));
        add(QStringLiteral("external_account"), map.optional<ClerkVerification>("external_account"));
    }
    return signUp;
}

ClerkClientRecord ClerkClientRecord::fromJson(const StrictJsonReader &json)
{
    return {json.required<QString>("id"), json.optional<QList<ClerkSession>>("sessions").value_or(QList<ClerkSession>{}),
            json.optional<QString>("last_active_session_id"), json.optional<ClerkSignIn>("sign_in"),
            json.optional<ClerkSignUp>("sign_up")};
}

// The pointer leads into this record's own list, so it must not outlive the record or a change to
// its sessions. With "s2" as the last active id but not "active", the result is null even if "s1"
// is active.
const ClerkSession *ClerkClientRecord::activeSession() const
{
    if (!lastActiveSessionId)
        return nullptr;
    for (const ClerkSession &session : sessions) {
        if (session.id == *lastActiveSessionId && session.status == QLatin1String("active"))
            return &session;
    }
    return nullptr;
}

} // namespace tunora

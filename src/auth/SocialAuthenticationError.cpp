/*
 * Turns sign-in and sign-up errors into the sentences a user reads. `authErrorMessage` is the
 * entry for any exception; a SocialAuthenticationError gets there through its UserFacingError base
 * and builds its text in `errorDescription`, one overload for each case. Raw field and status
 * names are looked up in fixed tables first, and names the tables lack are made readable by
 * `capitalisedWords`, so an unknown value still gives a text.
 */
#include "SocialAuthenticationError.h"

#include "ClerkError.h"

#include <QStringList>

namespace tunora {

namespace {

// "_" becomes a space, then each word starts upper case and goes on lower case.
QString capitalisedWords(const QString &raw)
{
    // Underscores are replaced first so that they count as word breaks below: "FIRST_name" becomes
    // "First Name".
    QString text = QString(raw).replace(u'_', u' ');
    bool wordStart = true;
    // The loop variable is a reference, so the letters are changed in `text` itself.
    for (QChar &c : text) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

QString joinedNames(const QList<SignUpField> &fields)
{
    QStringList names;
    for (const SignUpField &field : fields)
        names.append(SocialAuthenticationError::describe(field));
    return names.join(QStringLiteral(", "));
}

} // namespace

QString SocialAuthenticationError::describe(const SignUpField &field)
{
    // These texts differ from what the fallback would give, if only in case: "email_address" reads
    // "Email address" here, but would be "Email Address" from `capitalisedWords`. A name must
    // match exactly, including its case.
    static const QList<std::pair<QLatin1String, QLatin1String>> names{
        {QLatin1String("email_address"), QLatin1String("Email address")},
        {QLatin1String("phone_number"), QLatin1String("Phone number")},
        {QLatin1String("web3_wallet"), QLatin1String("Web3 wallet")},
        {QLatin1String("username"), QLatin1String("Username")},
        {QLatin1String("passkey"), QLatin1String("Passkey")},
        {QLatin1String("password"), QLatin1String("Password")},
        {QLatin1String("authenticator_app"), QLatin1String("Authenticator app")},
        {QLatin1String("ticket"), QLatin1String("Verification ticket / bot check")},
        {QLatin1String("backup_code"), QLatin1String("Backup code")},
        {QLatin1String("first_name"), QLatin1String("First name")},
        {QLatin1String("last_name"), QLatin1String("Last name")},
        {QLatin1String("saml"), QLatin1String("SAML SSO")},
        {QLatin1String("enterprise_sso"), QLatin1String("Enterprise SSO")},
        {QLatin1String("legal_accepted"), QLatin1String("Terms of service acceptance")},
        {QLatin1String("custom_action"), QLatin1String("Custom action")},
    };
    for (const auto &[raw, name] : names) {
        if (field.rawValue == raw)
            return name;
    }
    if (field.isOAuthProvider()) {
        // The service's own names of its providers.
        const QString provider = field.rawValue.mid(6);
        // Holds spellings that capitalising cannot produce: "github" would come out as "Github"
        // and "linkedin_oidc" as "Linkedin Oidc".
        static const QList<std::pair<QLatin1String, QLatin1String>> providers{
            {QLatin1String("google"), QLatin1String("Google")}, {QLatin1String("apple"), QLatin1String("Apple")},
            {QLatin1String("github"), QLatin1String("GitHub")}, {QLatin1String("facebook"), QLatin1String("Facebook")},
            {QLatin1String("microsoft"), QLatin1String("Microsoft")}, {QLatin1String("linkedin_oidc"), QLatin1String("LinkedIn")},
        };
        // Stands for providers missing from the table; a match below replaces it.
        QString display = capitalisedWords(provider);
        for (const auto &[raw, name] : providers) {
            if (provider == raw)
                display = name;
        }
        return display + QStringLiteral(" OAuth");
    }
    // Reached by fields that are neither in the table nor OAuth providers: "postal_code" becomes
    // "Postal Code".
    return capitalisedWords(field.rawValue);
}

QString SocialAuthenticationError::describeStatus(const QString &status)
{
    static const QList<std::pair<QLatin1String, QLatin1String>> texts{
        {QLatin1String("complete"), QLatin1String("Complete")},
        {QLatin1String("needs_identifier"), QLatin1String("Identifier required")},
        {QLatin1String("needs_first_factor"), QLatin1String("First factor authentication required")},
        {QLatin1String("needs_second_factor"), QLatin1String("Second factor authentication required")},
        {QLatin1String("needs_new_password"), QLatin1String("New password required")},
        {QLatin1String("needs_client_trust"), QLatin1String("Client trust verification required")},
    };
    for (const auto &[raw, text] : texts) {
        if (status == raw)
            return text;
    }
    // A status the table lacks is still shown as words: "needs_review" becomes "Needs Review".
    return capitalisedWords(status);
}

QString SocialAuthenticationError::errorDescription() const
{
    // std::visit needs an overload for each alternative of Case, so a new alternative does not
    // compile until it has a text here.
    struct Describe {
        QString operator()(const Incomplete &value) const
        {
            // Empty details count as none, so the general sentence is shown instead of a blank
            // one.
            if (value.details && !value.details->isEmpty())
                return *value.details;
            return QStringLiteral("Your account needs another step before sign in can finish. Check your Clerk social "
                                  "sign-up settings and try again.");
        }
        QString operator()(const MissingRequirements &value) const
        {
            // Each list adds a part only when it has entries. A missing email address and an
            // unverified phone number give "Sign-up requires additional steps: Missing
            // information: Email address; Requires verification: Phone number."
            QStringList parts;
            if (!value.fields.isEmpty())
                parts.append(QStringLiteral("Missing information: ") + joinedNames(value.fields));
            if (!value.unverified.isEmpty())
                parts.append(QStringLiteral("Requires verification: ") + joinedNames(value.unverified));
            // Both lists can be empty; the sentence would then end after its colon, so a general
            // one takes its place.
            if (parts.isEmpty())
                return QStringLiteral("Your account needs another step before sign in can finish. Please check your Clerk settings.");
            return QStringLiteral("Sign-up requires additional steps: ") + parts.join(QStringLiteral("; ")) + u'.';
        }
        QString operator()(const VerificationFailed &value) const { return QStringLiteral("Verification failed: ") + value.message; }
        QString operator()(const SignInNeedsContinuation &value) const
        {
            return QStringLiteral("Sign in requires an additional step: ") + describeStatus(value.status) + u'.';
        }
        // The message is passed on as it is, so an empty one gives an empty text here;
        // `authErrorMessage` replaces that with its general sentence.
        QString operator()(const Clerk &value) const { return value.message; }
        QString operator()(const SessionUnavailable &) const
        {
            return QStringLiteral("Your account was created, but the session could not be activated. Please try again.");
        }
    };
    return std::visit(Describe{}, m_case);
}

QString authErrorMessage(const std::exception &error)
{
    // The service's error: its long message, else its message, else its description. An empty
    // text counts as absent, so that no banner is empty.
    if (const auto *api = dynamic_cast<const ClerkAPIError *>(&error))
        return api->userFacingText();
    // The cast finds any error that derives from UserFacingError, so a new error type needs no
    // change here.
    if (const auto *facing = dynamic_cast<const UserFacingError *>(&error)) {
        const QString text = facing->userFacingText();
        if (!text.isEmpty())
            return text;
    }
    // Covers errors of neither type as well as those whose text is empty.
    return QStringLiteral("The operation couldn’t be completed.");
}

} // namespace tunora

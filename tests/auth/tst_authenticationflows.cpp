/*
 * Runs AuthenticationViewModel through its sign-in and sign-up flows against a scripted client and
 * a clock moved by hand, so the flows' pauses and countdowns pass only when a test advances that
 * clock. Slots ending in _data fill a table, and the slot of the same name then runs once for each
 * row. A flow test scripts the client first, starts the flow, waits until the model is idle again,
 * and then compares banner, step, dismiss signals and recorded calls. A user exists only where a
 * test sets one, often from onSetActive, because activation waits for that user.
 */
#include "AuthenticationViewModel.h"
#include "ClerkError.h"
#include "ManualClock.h"
#include "ScriptedAuthClient.h"
#include "SocialAuthenticationError.h"
#include "TransportError.h"
#include "WaitFor.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

using Error = SocialAuthenticationError;
using Kind = AuthenticationViewModel::ContinuationKind;

// Wraps raw field names in the type the records use, so the tables below can list plain strings.
QList<SignUpField> fields(const QStringList &names)
{
    QList<SignUpField> list;
    for (const QString &name : names)
        list.append(SignUpField{name});
    return list;
}

// The parameters take the page before the error, while the record holds the error before the page.
ClerkVerification verification(const QString &status, std::optional<QString> url = std::nullopt,
                               std::optional<ClerkAPIErrorRecord> error = std::nullopt)
{
    return ClerkVerification{status, std::nullopt, std::move(error), std::move(url)};
}

// Activation needs a user to be present, not a particular one, so everything but the id is left
// empty.
const ClerkUser someone{QStringLiteral("user_1"), {}, {}, {}, {}, {}};

// Records the web check's calls in place of its screen.
class RecordingHumanVerification final : public HumanVerificationPresenter {
public:
    // Returns at once without showing anything, so a flow that hands over to the web check ends
    // there and the test can count the pages asked for.
    QCoro::Task<> completeHumanVerification(QPointer<AuthenticationViewModel>, QUrl url) override
    {
        urls.append(url);
        co_return;
    }
    QList<QUrl> urls;
};

} // namespace

// QtTest carries column values in QVariant, which needs these types declared. The macro
// specialises a Qt template and so has to stand outside every namespace.
Q_DECLARE_METATYPE(tunora::SocialAuthenticationError)
Q_DECLARE_METATYPE(tunora::ClerkSignUp)

class TestAuthenticationFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts_data()
    {
        QTest::addColumn<SocialAuthenticationError>("error");
        QTest::addColumn<QString>("text");
        // Absent details and empty details must give the same fallback text; only a text with
        // content replaces it.
        QTest::addRow("incomplete, no details") << Error(Error::Incomplete{})
            << "Your account needs another step before sign in can finish. Check your Clerk social sign-up settings and try again.";
        QTest::addRow("incomplete, empty details") << Error(Error::Incomplete{QString()})
            << "Your account needs another step before sign in can finish. Check your Clerk social sign-up settings and try again.";
        QTest::addRow("incomplete, details") << Error(Error::Incomplete{"Enter a code."}) << "Enter a code.";
        QTest::addRow("missing phone only") << Error(Error::MissingRequirements{fields({"phone_number"}), {}})
            << "Sign-up requires additional steps: Missing information: Phone number.";
        // The first list holds missing fields and the second unverified ones. Each gets its own
        // label, and "; " joins the two parts when both are present.
        QTest::addRow("missing and unverified") << Error(Error::MissingRequirements{fields({"phone_number"}), fields({"email_address"})})
            << "Sign-up requires additional steps: Missing information: Phone number; Requires verification: Email address.";
        // An unknown field is still shown in readable form: its underscores become spaces and each
        // word gets a capital, so "custom_field" reads "Custom Field".
        QTest::addRow("two missing, OAuth and unknown")
            << Error(Error::MissingRequirements{fields({"oauth_google", "custom_field"}), {}})
            << "Sign-up requires additional steps: Missing information: Google OAuth, Custom Field.";
        // Two empty lists must not leave a sentence that stops after its colon, so a whole text of
        // its own takes its place.
        QTest::addRow("nothing missing") << Error(Error::MissingRequirements{})
            << "Your account needs another step before sign in can finish. Please check your Clerk settings.";
        QTest::addRow("verification failed") << Error(Error::VerificationFailed{"expired"}) << "Verification failed: expired";
        QTest::addRow("second factor") << Error(Error::SignInNeedsContinuation{"needs_second_factor"})
            << "Sign in requires an additional step: Second factor authentication required.";
        QTest::addRow("even complete") << Error(Error::SignInNeedsContinuation{"complete"})
            << "Sign in requires an additional step: Complete.";
        // A status without a wording of its own is turned into words like an unknown field, so
        // "needs_magic_step" reads "Needs Magic Step".
        QTest::addRow("unknown status") << Error(Error::SignInNeedsContinuation{"needs_magic_step"})
            << "Sign in requires an additional step: Needs Magic Step.";
        QTest::addRow("clerk") << Error(Error::Clerk{"As the service said."}) << "As the service said.";
        QTest::addRow("session unavailable") << Error(Error::SessionUnavailable{})
            << "Your account was created, but the session could not be activated. Please try again.";
    }

    void errorTexts()
    {
        QFETCH(SocialAuthenticationError, error);
        QFETCH(QString, text);
        QCOMPARE(error.errorDescription(), text);
        // The banner goes through authErrorMessage, so both routes must give the same text for
        // this error type.
        QCOMPARE(authErrorMessage(error), text);
    }

    void fieldNames()
    {
        // Known names have a fixed wording with one leading capital, such as "Custom action" for
        // "custom_action". The last entry is an unknown name and shows the fallback, which
        // capitalises every word.
        const QList<std::pair<QString, QString>> names{
            {"email_address", "Email address"}, {"phone_number", "Phone number"}, {"web3_wallet", "Web3 wallet"},
            {"username", "Username"}, {"passkey", "Passkey"}, {"password", "Password"},
            {"authenticator_app", "Authenticator app"}, {"ticket", "Verification ticket / bot check"},
            {"backup_code", "Backup code"}, {"first_name", "First name"}, {"last_name", "Last name"}, {"saml", "SAML SSO"},
            {"enterprise_sso", "Enterprise SSO"}, {"legal_accepted", "Terms of service acceptance"},
            {"custom_action", "Custom action"}, {"oauth_apple", "Apple OAuth"}, {"custom_field", "Custom Field"},
        };
        for (const auto &[raw, name] : names)
            QCOMPARE(Error::describe(SignUpField{raw}), name);
    }

    // The service's error: long message, else message, else its description; an empty text
    // counts as absent, so no banner is ever empty.
    void serviceErrorTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<std::optional<QString>>("longMessage");
        QTest::addColumn<QString>("text");
        QTest::addRow("long") << std::optional<QString>("short") << std::optional<QString>("long") << "long";
        QTest::addRow("no long") << std::optional<QString>("short") << std::optional<QString>() << "short";
        QTest::addRow("empty long") << std::optional<QString>("short") << std::optional<QString>("") << "short";
        // With no usable text left, the message falls back to the error's code, here "form_x", so
        // the user still has something to report.
        QTest::addRow("both empty") << std::optional<QString>("") << std::optional<QString>("")
                                    << "The sign-in service refused the request (form_x)."; 
        QTest::addRow("neither") << std::optional<QString>() << std::optional<QString>()
                                 << "The sign-in service refused the request (form_x).";
    }

    void serviceErrorTexts()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(std::optional<QString>, longMessage);
        QFETCH(QString, text);
        QCOMPARE(authErrorMessage(ClerkAPIError(ClerkAPIErrorRecord{"form_x", message, longMessage})), text);
    }

    void continuationRules_data()
    {
        // The columns after the record give the step the model must end on, the text of the error
        // thrown, the calls made to the client and the number of web pages opened. The rows also
        // fix the order of the rules: an error first, then the web check, the details form, and
        // last the code.
        QTest::addColumn<ClerkSignUp>("signUp");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("webChecks");
        // Every record has a first name and an e-mail address, so a row that reaches the details
        // form can show that empty inputs are filled from the record.
        const auto signUp = [](QStringList missing, QStringList unverified,
                               QList<std::pair<QString, ClerkVerification>> verifications = {}) {
            ClerkSignUp record;
            record.id = QStringLiteral("sua_1");
            record.status = QStringLiteral("missing_requirements");
            record.missingFields = fields(missing);
            record.unverifiedFields = fields(unverified);
            record.verifications = std::move(verifications);
            record.firstName = QStringLiteral("Nadia");
            record.emailAddress = QStringLiteral("n@tunora.test");
            return record;
        };
        const ClerkAPIErrorRecord apiError{"verification_failed", QStringLiteral("Too many"), std::nullopt};
        const QString page = QStringLiteral("https://check.example/page");
        // The second verification alone would open a web check. The failed one stops the flow
        // before that, so no page is opened and no step is set.
        QTest::addRow("a verification's error wins over a web check")
            << signUp({"username"}, {}, {{"email_address", verification("failed", std::nullopt, apiError)},
                                          {"phone_number", verification("unverified", page)}})
            << int(Kind::None) << "Too many" << QStringList() << 0;
        QTest::addRow("web check") << signUp({"username"}, {}, {{"external_account", verification("unverified", page)}})
                                   << int(Kind::HumanVerification) << QString() << QStringList() << 1;
        // The page's address is still in the record after the check has passed, so the status has
        // to decide, not the presence of an address.
        QTest::addRow("a passed web check never reopens")
            << signUp({"username"}, {}, {{"external_account", verification("verified", page)}})
            << int(Kind::ProfileDetails) << QString() << QStringList() << 0;
        // An address that does not parse must not strand the user on a check that cannot be
        // opened; the missing username is asked for instead.
        QTest::addRow("unparsable page: on to the details")
            << signUp({"username"}, {}, {{"external_account", verification("unverified", QStringLiteral("::not a url"))}})
            << int(Kind::ProfileDetails) << QString() << QStringList() << 0;
        // The e-mail address is unverified too, but missing fields come first. The empty call list
        // shows that no code is sent yet.
        QTest::addRow("details") << signUp({"legal_accepted"}, {"email_address"}) << int(Kind::ProfileDetails) << QString()
                                 << QStringList() << 0;
        // The phone is listed first and the e-mail still wins, so the choice does not follow the
        // list's order. Only one code is sent.
        QTest::addRow("e-mail before phone") << signUp({}, {"phone_number", "email_address"}) << int(Kind::VerificationCode)
                                             << QString() << QStringList{"emailCode sua_1"} << 0;
        QTest::addRow("phone") << signUp({}, {"phone_number"}) << int(Kind::VerificationCode) << QString()
                               << QStringList{"phoneCode sua_1"} << 0;
        // The details form has no input for a phone number, so the flow ends with an error instead
        // of showing a form that could not help.
        QTest::addRow("nothing a screen can give") << signUp({"phone_number"}, {}) << int(Kind::None)
            << "Sign-up requires additional steps: Missing information: Phone number." << QStringList() << 0;
    }

    void continuationRules()
    {
        QFETCH(ClerkSignUp, signUp);
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);
        QFETCH(int, webChecks);
        auto client = std::make_shared<ScriptedAuthClient>();
        client->preparedSignUp = signUp;
        // Declared before the model, as is the web recorder below, so both outlive it: locals are
        // destroyed in reverse order.
        ManualClock clock;
        RecordingHumanVerification web;
        AuthenticationViewModel model;
        model.setServices(client, clock, &web);
        model.setNameInputs(QString(), QStringLiteral("typed"), QString());
        // A code left over from an earlier step; entering a new code step must clear it, which is
        // checked at the end.
        model.setVerificationCodeInput(QStringLiteral("123"));
        // Stays null when nothing is thrown. QString treats null and empty as equal, so rows
        // without an error can expect an empty text.
        QString thrown;
        try {
            test::waitFor(AuthenticationViewModel::continuationStepFor(&model, signUp));
        } catch (const std::exception &failure) {
            thrown = authErrorMessage(failure);
        }
        QCOMPARE(thrown, error);
        QCOMPARE(int(model.continuationKind()), kind);
        QCOMPARE(client->calls, calls);
        QCOMPARE(web.urls.size(), webChecks);
        if (kind == int(Kind::ProfileDetails)) {
            // Empty inputs take the record's values; typed ones stay.
            QCOMPARE(model.firstNameInput(), QStringLiteral("Nadia"));
            QCOMPARE(model.lastNameInput(), QStringLiteral("typed"));
        }
        if (kind == int(Kind::VerificationCode))
            QCOMPARE(model.verificationCodeInput(), QString());
    }

    void codeThatCannotBeSent()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        client->prepareFailure = std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionLost));
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        ClerkSignUp signUp;
        signUp.id = QStringLiteral("sua_1");
        signUp.unverifiedFields = fields({"email_address"});
        try {
            // The model's text puts what was being tried in front of the transport error, so the
            // user learns that the code was never sent.
            test::waitFor(AuthenticationViewModel::continuationStepFor(&model, signUp));
            QFAIL("no error");
        } catch (const std::exception &failure) {
            QCOMPARE(authErrorMessage(failure), "Unable to send email verification code: The network connection was lost.");
        }
        // The code step is not entered, since the user would be asked for a code that never went
        // out.
        QCOMPARE(int(model.continuationKind()), int(Kind::None));
    }

    // The user is awaited in 20 checks with 50 ms pauses; once there, no further pause.
    void activationWait_data()
    {
        QTest::addColumn<int>("userAfterMs"); // -1: never
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<qint64>("endsAtMs");
        // The checks fall at 0, 50, 100 and so on up to 950 ms, each followed by a pause. A user
        // who arrives at 1000 ms misses the last check, and the failure comes when the twentieth
        // pause ends.
        QTest::addRow("at once") << 0 << true << qint64(0);
        QTest::addRow("after 300 ms") << 300 << true << qint64(300);
        QTest::addRow("after 1000 ms: too late") << 1000 << false << qint64(1000);
        QTest::addRow("never") << -1 << false << qint64(1000);
    }

    void activationWait()
    {
        QFETCH(int, userAfterMs);
        QFETCH(bool, succeeds);
        QFETCH(qint64, endsAtMs);
        auto client = std::make_shared<ScriptedAuthClient>();
        ManualClock clock;
        // Only the first row gets its user from within setActive. The others get one from the loop
        // below or not at all.
        if (userAfterMs == 0)
            client->onSetActive = [&] { client->setUser(someone); };
        AuthenticationViewModel model;
        model.setServices(client, clock);
        std::optional<QString> outcome;
        // Takes what it needs as parameters and captures nothing: parameters are kept with the
        // coroutine, while captures would go with the temporary lambda. `outcome` is a reference
        // to the local above, which lives until the test ends.
        auto activation = [](QPointer<AuthenticationViewModel> model, std::optional<QString> &outcome) -> QCoro::Task<> {
            try {
                co_await AuthenticationViewModel::activateSession(model, QStringLiteral("sess_1"));
                outcome = QString();
            } catch (const std::exception &error) {
                outcome = authErrorMessage(error);
            }
        }(&model, outcome);
        // 25 steps of 50 ms make 1250 ms, enough to pass the limit of 1000 ms, so a flow that
        // never ends fails the check below instead of hanging the test.
        for (int step = 0; step < 25 && !outcome; ++step) {
            if (userAfterMs > 0 && clock.now().count() >= userAfterMs && !client->currentUser)
                client->setUser(someone);
            // The user is set before the clock moves, so the flow finds it on waking. In the 300
            // ms row it is set at 300 and seen at 350.
            clock.advance(50ms);
            QCoreApplication::processEvents();
        }
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->isEmpty(), succeeds);
        if (!succeeds)
            QCOMPARE(*outcome, "Your account was created, but the session could not be activated. Please try again.");
        // Allows for one step of the loop, the delay between setting the user and the flow's next
        // check.
        QVERIFY(clock.now().count() - endsAtMs <= 50);
        // The session is activated once; waiting for the user must not ask again.
        QCOMPARE(client->calls, QStringList{"setActive sess_1"});
    }

    // The button's task: busy while it runs, the banner on failure, a dismiss on success only.
    void providerButtonPattern_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("needsDetails");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("dismisses");
        QTest::addRow("signed in") << false << false << QString() << 1;
        QTest::addRow("needs details") << false << true << QString() << 0;
        QTest::addRow("fails") << true << false << "The request timed out." << 0;
    }

    void providerButtonPattern()
    {
        QFETCH(bool, fails);
        QFETCH(bool, needsDetails);
        QFETCH(QString, banner);
        QFETCH(int, dismisses);
        auto client = std::make_shared<ScriptedAuthClient>();
        ManualClock clock;
        if (fails)
            client->failure = std::make_exception_ptr(TransportError(TransportError::Kind::TimedOut));
        ClerkSignUp signUp;
        signUp.id = QStringLiteral("sua_1");
        // The username is missing in both cases, so the session id alone decides: with one the
        // flow signs in despite the missing field, without one it goes on to the details form.
        signUp.createdSessionId = needsDetails ? std::nullopt : std::optional<QString>("sess_2");
        signUp.missingFields = fields({"username"});
        client->transferAnswer = signUp;
        client->onSetActive = [&] { client->setUser(someone); };
        auto model = std::make_unique<AuthenticationViewModel>();
        model->setServices(client, clock);
        QSignalSpy dismissed(model.get(), &AuthenticationViewModel::dismissRequested);
        model->startAppleSignIn();
        // The provider is reset when the task ends, whether it succeeded or failed, so this waits
        // for the end of the flow.
        QTRY_COMPARE(model->workingProvider(), AuthenticationViewModel::SignInProvider::None);
        QCOMPARE(model->errorMessageText(), banner);
        QCOMPARE(dismissed.size(), dismisses);
        QCOMPARE(client->calls.first(), QStringLiteral("apple"));
        // The screen follows the outcome: the form for missing details, the start screen with its
        // banner after a failure, and the profile once signed in.
        QCOMPARE(model->screen(), needsDetails ? AuthenticationViewModel::Screen::Continuation
                                  : fails     ? AuthenticationViewModel::Screen::Main
                                              : AuthenticationViewModel::Screen::Profile);
    }

    // Closing the sheet cancels nothing: the sign-in finishes and its late writes are dropped.
    void aClosedSheetStillFinishesTheSignIn()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ManualClock clock;
        // Without an onSetActive hook no user appears, so the flow is still waiting for one when
        // the sheet goes away.
        client->transferAnswer = ClerkSignIn{QStringLiteral("sia_1"), QStringLiteral("complete"), QStringLiteral("sess_1"), {}, {}};
        auto model = std::make_unique<AuthenticationViewModel>();
        model->setServices(client, clock);
        model->startGoogleSignIn();
        // Destroys the model in the middle of the flow. From here on the flow may use only what it
        // holds itself, such as the client.
        model.reset();
        QCoreApplication::processEvents();
        for (int step = 0; step < 25 && !client->currentUser; ++step) {
            clock.advance(50ms);
            QCoreApplication::processEvents();
            // The user comes after the fourth step, at 200 ms, when the model is long gone. That
            // also ends the loop, since its condition looks for a user.
            if (step == 3)
                client->setUser(someone);
        }
        // The flow's pause ends and it runs out without the sheet.
        for (int step = 0; step < 3; ++step) {
            clock.advance(50ms);
            QCoreApplication::processEvents();
        }
        // Each request was made exactly once, so closing the sheet neither repeated nor dropped
        // one.
        QCOMPARE(client->calls, (QStringList{"google", "setActive sess_1"}));
        QVERIFY(client->isSignedIn());
    }

    void subtitle()
    {
        AuthenticationViewModel model;
        QCOMPARE(model.subtitle(), "Sign in to save favorites, keep your queue, and get music picked for you.");
        // A message that is set but empty removes the subtitle; only a model that was never given
        // a message shows the default.
        model.setContextMessage(QString());
        QCOMPARE(model.subtitle(), QString());
        model.setContextMessage(QStringLiteral("Sign in to like stations."));
        QCOMPARE(model.subtitle(), "Sign in to like stations.");
    }

    // The e-mail form checks the identifier first, then the password, and sends only when both pass.
    void emailSignInChecks_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QStringList>("calls");
        QTest::addRow("both empty") << "" << "" << "Please enter your email or username." << QStringList();
        // The identifier is trimmed before it is checked, line breaks included, so blanks count as
        // nothing entered. The password is present here, which shows that the identifier is
        // checked first.
        QTest::addRow("identifier of blanks and line breaks") << " \n\t " << "secret" << "Please enter your email or username." << QStringList();
        QTest::addRow("no password") << "ada" << "" << "Please enter your password." << QStringList();
        // The identifier loses its surrounding blanks and the password keeps its three spaces. The
        // record therefore ends in four: one separator and the password.
        QTest::addRow("password of spaces is sent as typed") << "  ada@tunora.test \n" << "   " << QString()
                                                             << QStringList{"signIn ada@tunora.test    ", "setActive sess_1"};
    }

    void emailSignInChecks()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, banner);
        QFETCH(QStringList, calls);
        auto client = std::make_shared<ScriptedAuthClient>();
        client->signInAnswer = ClerkSignIn{QStringLiteral("sia_1"), QStringLiteral("complete"), QStringLiteral("sess_1"), {}, {}};
        client->onSetActive = [&] { client->setUser(someone); };
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        model.setEmailLoginIdentifier(identifier);
        model.setEmailLoginPassword(password);
        QSignalSpy dismissed(&model, &AuthenticationViewModel::dismissRequested);
        model.validateEmailSignIn();
        // A rejected form may never have become busy, so this can pass at once. For a form that
        // was sent, it waits for the sign-in to finish.
        QTRY_COMPARE(model.workingProvider(), AuthenticationViewModel::SignInProvider::None);
        QCOMPARE(model.errorMessageText(), banner);
        QCOMPARE(client->calls, calls);
        // The table lists calls only for a form that passes its checks, and such a form must
        // dismiss the sheet exactly once.
        QCOMPARE(dismissed.size(), calls.isEmpty() ? 0 : 1);
    }

    // The completion form checks only what the sign-up misses, in a fixed order, and sends only that.
    void profileDetailsChecks_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("inputs"); // first, last, username, password, terms
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("sent");
        // The missing fields are listed in the reverse of the form's order and the first name is
        // still asked for first, so the order belongs to the form and not to the service's answer.
        QTest::addRow("all empty: first name first") << QStringList{"legal_accepted", "password", "username", "last_name", "first_name"}
            << QStringList{"", "", "", "", ""} << "Please enter your first name." << QString();
        QTest::addRow("first name of spaces") << QStringList{"first_name"} << QStringList{"   ", "", "", "", ""}
            << "Please enter your first name." << QString();
        QTest::addRow("last name") << QStringList{"first_name", "last_name"} << QStringList{"Ana", " ", "", "", ""}
            << "Please enter your last name." << QString();
        QTest::addRow("username") << QStringList{"username", "legal_accepted"} << QStringList{"", "", "", "", "yes"}
            << "Please choose a username." << QString();
        QTest::addRow("password") << QStringList{"password"} << QStringList{"", "", "", "", ""} << "Please enter a password." << QString();
        // A missing acceptance of the terms is checked after the username, which is filled in here
        // so that the check is reached.
        QTest::addRow("terms unticked") << QStringList{"username", "legal_accepted"} << QStringList{"", "", "ana", "", ""}
            << "Please accept the terms to continue." << QString();
        // The blank first name would fail its check, but the sign-up does not miss it, so it is
        // skipped. The username is trimmed to "ana_k", and the ticked box is sent as the text
        // "true".
        QTest::addRow("a first name not missing is neither checked nor sent") << QStringList{"username", "legal_accepted"}
            << QStringList{"   ", "", " ana_k ", "", "yes"} << QString() << "update sua_1 username=ana_k&legal_accepted=true";
        // Two spaces pass as a password and are sent unchanged, since trimming could alter what
        // the user chose. The names lose their blanks and line breaks.
        QTest::addRow("names trimmed, password as typed") << QStringList{"first_name", "last_name", "password"}
            << QStringList{" Ana\n", " Uwase ", "", "  ", ""} << QString() << "update sua_1 first_name=Ana&last_name=Uwase&password=  ";
    }

    void profileDetailsChecks()
    {
        QFETCH(QStringList, missing);
        QFETCH(QStringList, inputs);
        QFETCH(QString, banner);
        QFETCH(QString, sent);
        auto client = std::make_shared<ScriptedAuthClient>();
        ClerkSignUp signUp;
        signUp.id = QStringLiteral("sua_1");
        signUp.missingFields = fields(missing);
        client->preparedSignUp = signUp;
        client->updatedSignUp = signUp; // still missing: the form shows again
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        // Places the model directly on the form, with no earlier error and not submitting, so the
        // test needs no sign-in to get there.
        model.setContinuation(AuthenticationViewModel::ContinuationStep{Kind::ProfileDetails, signUp, {}, {}}, std::nullopt, false);
        model.setNameInputs(inputs.at(0), inputs.at(1), inputs.at(2));
        model.setPasswordInput(inputs.at(3));
        // The table holds only strings, so any text in the fifth input stands for a ticked box.
        model.setLegalAccepted(!inputs.at(4).isEmpty());
        model.submitProfileDetails();
        QTRY_VERIFY(!model.isSubmittingContinuation());
        QCOMPARE(model.continuationErrorText(), banner);
        // value(0) gives an empty string when no call was made, so an empty `sent` means that
        // nothing reached the service.
        QCOMPARE(client->calls.value(0), sent);
        QCOMPARE(int(model.continuationKind()), int(Kind::ProfileDetails));
    }

    // "Verify Code" waits for a code: blanks alone do not count, a line break does.
    void codeButtonRule_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("submitting");
        QTest::addColumn<bool>("enabled");
        QTest::addRow("empty") << "" << false << false;
        QTest::addRow("spaces and tabs") << "  \t " << false << false;
        // The button is more lenient than the check behind it: a line break enables it, but
        // verifyCode then trims the code and asks for one, as the first row of codeVerification
        // shows.
        QTest::addRow("a line break") << "\n" << false << true;
        QTest::addRow("a code") << " 123456 " << false << true;
        QTest::addRow("letters too") << "abc" << false << true;
        // The same code would enable the button if no check were running; blocking it keeps a code
        // from being sent twice.
        QTest::addRow("while verifying") << "123456" << true << false;
    }

    void codeButtonRule()
    {
        QFETCH(QString, code);
        QFETCH(bool, submitting);
        QFETCH(bool, enabled);
        AuthenticationViewModel model;
        model.setContinuation(AuthenticationViewModel::ContinuationStep{Kind::VerificationCode, {}, SignUpField{"email_address"}, {}},
                              std::nullopt, submitting);
        model.setVerificationCodeInput(code);
        QCOMPARE(model.canVerifyCode(), enabled);
    }

    void codeVerification_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("attempt");
        QTest::addRow("only a line break") << "\n" << false << "Please enter the verification code." << QString();
        // The code is trimmed for the request. The strategy "email_code" comes from the step's
        // field, "email_address".
        QTest::addRow("wrong code stays") << " 000000 " << true << "Incorrect code" << "attempt sua_1 email_code 000000";
        QTest::addRow("right code signs in") << "123456\n" << false << QString() << "attempt sua_1 email_code 123456";
    }

    void codeVerification()
    {
        QFETCH(QString, code);
        QFETCH(bool, rejected);
        QFETCH(QString, banner);
        QFETCH(QString, attempt);
        auto client = std::make_shared<ScriptedAuthClient>();
        if (rejected)
            client->attemptFailure = std::make_exception_ptr(
                ClerkAPIError(ClerkAPIErrorRecord{QStringLiteral("form_code_incorrect"), QStringLiteral("Incorrect code"), std::nullopt}, 422));
        // Set for the rejected row too, where the scripted failure wins and this answer is not
        // used.
        client->attemptedSignUp.createdSessionId = QStringLiteral("sess_9");
        client->onSetActive = [&] { client->setUser(someone); };
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        ClerkSignUp signUp;
        signUp.id = QStringLiteral("sua_1");
        model.setContinuation(AuthenticationViewModel::ContinuationStep{Kind::VerificationCode, signUp, SignUpField{"email_address"}, {}},
                              std::nullopt, false);
        model.setVerificationCodeInput(code);
        QSignalSpy dismissed(&model, &AuthenticationViewModel::dismissRequested);
        model.verifyCode();
        QTRY_VERIFY(!model.isSubmittingContinuation());
        QCOMPARE(model.continuationErrorText(), banner);
        QCOMPARE(client->calls.value(0), attempt);
        // The input keeps what was typed, blanks included, so a user can correct a wrong code
        // instead of starting over.
        QCOMPARE(model.verificationCodeInput(), code);
        // Success and dismissal go together: a row with a banner must leave the sheet open.
        QCOMPARE(dismissed.size(), banner.isEmpty() ? 1 : 0);
    }

    // A resend waits 30 s on the injected clock, one a second; Back and a second resend keep one
    // countdown going.
    void resendCountdown()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        ClerkSignUp signUp;
        signUp.id = QStringLiteral("sua_1");
        const AuthenticationViewModel::ContinuationStep step{Kind::VerificationCode, signUp, SignUpField{"email_address"}, {}};
        model.setContinuation(step, std::nullopt, false);
        // Placing the model on the code step starts no countdown by itself; a resend that succeeds
        // does.
        QCOMPARE(model.resendCooldown(), 0);
        model.resendCode();
        QTRY_COMPARE(model.resendCooldown(), 30);
        QCOMPARE(client->calls, QStringList{"emailCode sua_1"});
        model.resendCode(); // refused while counting
        clock.advance(1s);
        QTRY_COMPARE(model.resendCooldown(), 29);
        // Going back must not reset the wait, or leaving and returning would allow a new code at
        // once.
        model.leaveContinuation();
        // Events run after each second, so the countdown can take its step and start its next
        // sleep before the clock moves again. It stood at 29, and nine seconds bring it to 20.
        for (int second = 0; second < 9; ++second) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(model.resendCooldown(), 20);
        // Two resends in flight at once both succeed: still one a second.
        model.setContinuation(step, std::nullopt, false);
        for (int second = 0; second < 20; ++second) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(model.resendCooldown(), 0);
        // The first countdown must be completely over, or its sleeper would be counted with the
        // one expected below.
        QTRY_COMPARE(clock.sleeperCount(), 0);
        QTest::qWait(0);
        // Calls the step behind the button, because resendCode would refuse the second request
        // while the countdown runs. The second call is made while the first one's countdown stands
        // at 30.
        test::waitFor(AuthenticationViewModel::resendCodeFor(&model, signUp, SignUpField{"email_address"}));
        test::waitFor(AuthenticationViewModel::resendCodeFor(&model, signUp, SignUpField{"email_address"}));
        QCOMPARE(model.resendCooldown(), 30);
        // Two countdowns would leave two sleepers here and take two off each second. One sleeper,
        // and 29 after a second, show that only one is running.
        QCOMPARE(clock.sleeperCount(), 1);
        clock.advance(1s);
        QTRY_COMPARE(model.resendCooldown(), 29);
        QCOMPARE(clock.sleeperCount(), 1);
    }

    void failedResend()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        client->prepareFailure = std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionLost));
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        model.setContinuation(AuthenticationViewModel::ContinuationStep{Kind::VerificationCode, {}, SignUpField{"phone_number"}, {}},
                              std::nullopt, false);
        model.resendCode();
        // The plain transport text, without the "Unable to send" prefix that the same failure gets
        // when the step is first entered.
        QTRY_COMPARE(model.continuationErrorText(), QStringLiteral("The network connection was lost."));
        // A code that was not sent starts no wait, so the user can try again at once.
        QCOMPARE(model.resendCooldown(), 0);
        // The step has an empty sign-up, so only the first word is compared. It shows that the
        // phone field leads to the phone request.
        QCOMPARE(client->calls.value(0).section(u' ', 0, 0), QStringLiteral("phoneCode"));
    }

    // The web check in the browser and what follows it.
    void humanVerification_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("callback");
        QTest::addColumn<int>("after"); // 0: a sign-up with a session, 1: one without, 2: only a user, 3: nothing
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("dismisses");
        QTest::addColumn<int>("kind");
        // The last column is the step the model ends on. A failed or cancelled check stays on the
        // web check so it can be tried again; only a sign-up that still lacks details moves on to
        // the form.
        QTest::addRow("cannot start") << false << false << 0 << "Verification failed: Unable to start web verification session." << 0
                                      << int(Kind::HumanVerification);
        QTest::addRow("cancelled") << true << false << 0 << "Verification was cancelled. Tap Complete Verification to try again." << 0
                                   << int(Kind::HumanVerification);
        QTest::addRow("sign-up complete") << true << true << 0 << QString() << 1 << int(Kind::HumanVerification);
        QTest::addRow("still needs details") << true << true << 1 << QString() << 0 << int(Kind::ProfileDetails);
        // There is no sign-up left to continue, but the refresh brought a user, and that alone
        // counts as success.
        QTest::addRow("already signed in") << true << true << 2 << QString() << 1 << int(Kind::HumanVerification);
        // Coming back from the browser proves nothing by itself: with neither a sign-up nor a user
        // after the refresh, the check counts as failed.
        QTest::addRow("nothing left") << true << true << 3
                                      << "Verification failed: Verification could not be confirmed. Please try again." << 0
                                      << int(Kind::HumanVerification);
    }

    void humanVerification()
    {
        QFETCH(bool, starts);
        QFETCH(bool, callback);
        QFETCH(int, after);
        QFETCH(QString, banner);
        QFETCH(int, dismisses);
        QFETCH(int, kind);
        auto client = std::make_shared<ScriptedAuthClient>();
        client->verificationStarts = starts;
        if (callback)
            client->verificationCallback = QUrl(QStringLiteral("app.tunora.Tunora://callback?state=s"));
        ClerkSignUp refreshed;
        refreshed.id = QStringLiteral("sua_1");
        if (after == 0)
            refreshed.createdSessionId = QStringLiteral("sess_3");
        else
            refreshed.missingFields = fields({"username"});
        // The new state appears only when the client is refreshed, so a flow that skipped the
        // refresh after the callback would find neither sign-up nor user.
        client->onRefresh = [&] {
            if (after <= 1)
                client->currentSignUp = refreshed;
            if (after == 2)
                client->setUser(someone);
        };
        client->onSetActive = [&] { client->setUser(someone); };
        ManualClock clock;
        AuthenticationViewModel model;
        model.setServices(client, clock);
        const QUrl page(QStringLiteral("https://check.example.org/verify"));
        model.setContinuation(AuthenticationViewModel::ContinuationStep{Kind::HumanVerification, refreshed, {}, page}, std::nullopt, false);
        QSignalSpy dismissed(&model, &AuthenticationViewModel::dismissRequested);
        model.completeHumanVerification();
        // Only the cancelled row gets here. The cancel has to wait until the model is waiting for
        // the browser, since before that there is no wait to stop.
        if (starts && !callback) {
            QTRY_VERIFY(model.isWaitingForBrowser());
            model.cancelHumanVerification();
        }
        QTRY_VERIFY(!model.isSubmittingContinuation());
        // The flag must be cleared on every way out, including an error or a cancel, or the screen
        // would go on showing the browser wait.
        QVERIFY(!model.isWaitingForBrowser());
        QCOMPARE(model.continuationErrorText(), banner);
        QCOMPARE(dismissed.size(), dismisses);
        QCOMPARE(int(model.continuationKind()), kind);
        // Holds for every row, since the client records the page before it reports that it could
        // not be opened.
        QCOMPARE(client->calls.value(0), QStringLiteral("open ") + page.toString());
    }
};

// Runs the slots with a QCoreApplication, so the event loop works without a display.
QTEST_GUILESS_MAIN(TestAuthenticationFlows)
#include "tst_authenticationflows.moc"

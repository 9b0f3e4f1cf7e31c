#include "AuthenticationViewModel.h"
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

QList<SignUpField> fields(const QStringList &names)
{
    QList<SignUpField> list;
    for (const QString &name : names)
        list.append(SignUpField{name});
    return list;
}

ClerkVerification verification(const QString &status, std::optional<QString> url = std::nullopt,
                               std::optional<ClerkAPIErrorRecord> error = std::nullopt)
{
    return ClerkVerification{status, std::nullopt, std::move(error), std::move(url)};
}

const ClerkUser someone{QStringLiteral("user_1"), {}, {}, {}, {}, {}};

// Records the web check's calls in place of its screen.
class RecordingHumanVerification final : public HumanVerificationPresenter {
public:
    QCoro::Task<> completeHumanVerification(QPointer<AuthenticationViewModel>, QUrl url) override
    {
        urls.append(url);
        co_return;
    }
    QList<QUrl> urls;
};

} // namespace

Q_DECLARE_METATYPE(tunora::SocialAuthenticationError)
Q_DECLARE_METATYPE(tunora::ClerkSignUp)

class TestAuthenticationFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts_data()
    {
        QTest::addColumn<SocialAuthenticationError>("error");
        QTest::addColumn<QString>("text");
        QTest::addRow("incomplete, no details") << Error(Error::Incomplete{})
            << "Your account needs another step before sign in can finish. Check your Clerk social sign-up settings and try again.";
        QTest::addRow("incomplete, empty details") << Error(Error::Incomplete{QString()})
            << "Your account needs another step before sign in can finish. Check your Clerk social sign-up settings and try again.";
        QTest::addRow("incomplete, details") << Error(Error::Incomplete{"Enter a code."}) << "Enter a code.";
        QTest::addRow("missing phone only") << Error(Error::MissingRequirements{fields({"phone_number"}), {}})
            << "Sign-up requires additional steps: Missing information: Phone number.";
        QTest::addRow("missing and unverified") << Error(Error::MissingRequirements{fields({"phone_number"}), fields({"email_address"})})
            << "Sign-up requires additional steps: Missing information: Phone number; Requires verification: Email address.";
        QTest::addRow("two missing, OAuth and unknown")
            << Error(Error::MissingRequirements{fields({"oauth_google", "custom_field"}), {}})
            << "Sign-up requires additional steps: Missing information: Google OAuth, Custom Field.";
        QTest::addRow("nothing missing") << Error(Error::MissingRequirements{})
            << "Your account needs another step before sign in can finish. Please check your Clerk settings.";
        QTest::addRow("verification failed") << Error(Error::VerificationFailed{"expired"}) << "Verification failed: expired";
        QTest::addRow("second factor") << Error(Error::SignInNeedsContinuation{"needs_second_factor"})
            << "Sign in requires an additional step: Second factor authentication required.";
        QTest::addRow("even complete") << Error(Error::SignInNeedsContinuation{"complete"})
            << "Sign in requires an additional step: Complete.";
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
        QCOMPARE(authErrorMessage(error), text);
    }

    void fieldNames()
    {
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
        QTest::addColumn<ClerkSignUp>("signUp");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("webChecks");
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
        QTest::addRow("a verification's error wins over a web check")
            << signUp({"username"}, {}, {{"email_address", verification("failed", std::nullopt, apiError)},
                                          {"phone_number", verification("unverified", page)}})
            << int(Kind::None) << "Too many" << QStringList() << 0;
        QTest::addRow("web check") << signUp({"username"}, {}, {{"external_account", verification("unverified", page)}})
                                   << int(Kind::HumanVerification) << QString() << QStringList() << 1;
        QTest::addRow("a passed web check never reopens")
            << signUp({"username"}, {}, {{"external_account", verification("verified", page)}})
            << int(Kind::ProfileDetails) << QString() << QStringList() << 0;
        QTest::addRow("unparsable page: on to the details")
            << signUp({"username"}, {}, {{"external_account", verification("unverified", QStringLiteral("::not a url"))}})
            << int(Kind::ProfileDetails) << QString() << QStringList() << 0;
        QTest::addRow("details") << signUp({"legal_accepted"}, {"email_address"}) << int(Kind::ProfileDetails) << QString()
                                 << QStringList() << 0;
        QTest::addRow("e-mail before phone") << signUp({}, {"phone_number", "email_address"}) << int(Kind::VerificationCode)
                                             << QString() << QStringList{"emailCode sua_1"} << 0;
        QTest::addRow("phone") << signUp({}, {"phone_number"}) << int(Kind::VerificationCode) << QString()
                               << QStringList{"phoneCode sua_1"} << 0;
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
        ManualClock clock;
        RecordingHumanVerification web;
        AuthenticationViewModel model;
        model.setServices(client, clock, &web);
        model.setNameInputs(QString(), QStringLiteral("typed"), QString());
        model.setVerificationCodeInput(QStringLiteral("123"));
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
            test::waitFor(AuthenticationViewModel::continuationStepFor(&model, signUp));
            QFAIL("no error");
        } catch (const std::exception &failure) {
            QCOMPARE(authErrorMessage(failure), "Unable to send email verification code: The network connection was lost.");
        }
        QCOMPARE(int(model.continuationKind()), int(Kind::None));
    }

    // The user is awaited in 20 checks with 50 ms pauses; once there, no further pause.
    void activationWait_data()
    {
        QTest::addColumn<int>("userAfterMs"); // -1: never
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<qint64>("endsAtMs");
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
        if (userAfterMs == 0)
            client->onSetActive = [&] { client->setUser(someone); };
        AuthenticationViewModel model;
        model.setServices(client, clock);
        std::optional<QString> outcome;
        auto activation = [](QPointer<AuthenticationViewModel> model, std::optional<QString> &outcome) -> QCoro::Task<> {
            try {
                co_await AuthenticationViewModel::activateSession(model, QStringLiteral("sess_1"));
                outcome = QString();
            } catch (const std::exception &error) {
                outcome = authErrorMessage(error);
            }
        }(&model, outcome);
        for (int step = 0; step < 25 && !outcome; ++step) {
            if (userAfterMs > 0 && clock.now().count() >= userAfterMs && !client->currentUser)
                client->setUser(someone);
            clock.advance(50ms);
            QCoreApplication::processEvents();
        }
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->isEmpty(), succeeds);
        if (!succeeds)
            QCOMPARE(*outcome, "Your account was created, but the session could not be activated. Please try again.");
        QVERIFY(clock.now().count() - endsAtMs <= 50);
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
        signUp.createdSessionId = needsDetails ? std::nullopt : std::optional<QString>("sess_2");
        signUp.missingFields = fields({"username"});
        client->transferAnswer = signUp;
        client->onSetActive = [&] { client->setUser(someone); };
        auto model = std::make_unique<AuthenticationViewModel>();
        model->setServices(client, clock);
        QSignalSpy dismissed(model.get(), &AuthenticationViewModel::dismissRequested);
        model->startAppleSignIn();
        QTRY_COMPARE(model->workingProvider(), AuthenticationViewModel::SignInProvider::None);
        QCOMPARE(model->errorMessageText(), banner);
        QCOMPARE(dismissed.size(), dismisses);
        QCOMPARE(client->calls.first(), QStringLiteral("apple"));
        QCOMPARE(model->screen(), needsDetails ? AuthenticationViewModel::Screen::Continuation
                                  : fails     ? AuthenticationViewModel::Screen::Main
                                              : AuthenticationViewModel::Screen::Profile);
    }

    // Closing the sheet cancels nothing: the sign-in finishes and its late writes are dropped.
    void aClosedSheetStillFinishesTheSignIn()
    {
        auto client = std::make_shared<ScriptedAuthClient>();
        ManualClock clock;
        client->transferAnswer = ClerkSignIn{QStringLiteral("sia_1"), QStringLiteral("complete"), QStringLiteral("sess_1"), {}, {}};
        auto model = std::make_unique<AuthenticationViewModel>();
        model->setServices(client, clock);
        model->startGoogleSignIn();
        model.reset();
        QCoreApplication::processEvents();
        for (int step = 0; step < 25 && !client->currentUser; ++step) {
            clock.advance(50ms);
            QCoreApplication::processEvents();
            if (step == 3)
                client->setUser(someone);
        }
        // The flow's pause ends and it runs out without the sheet.
        for (int step = 0; step < 3; ++step) {
            clock.advance(50ms);
            QCoreApplication::processEvents();
        }
        QCOMPARE(client->calls, (QStringList{"google", "setActive sess_1"}));
        QVERIFY(client->isSignedIn());
    }

    void subtitle()
    {
        AuthenticationViewModel model;
        QCOMPARE(model.subtitle(), "Sign in to save favorites, keep your queue, and get music picked for you.");
        model.setContextMessage(QString());
        QCOMPARE(model.subtitle(), QString());
        model.setContextMessage(QStringLiteral("Sign in to like stations."));
        QCOMPARE(model.subtitle(), "Sign in to like stations.");
    }
};

QTEST_GUILESS_MAIN(TestAuthenticationFlows)
#include "tst_authenticationflows.moc"

#include "AuthenticationViewModel.h"
#include "ClerkAuthSession.h"
#include "NewsletterConsentPromptModel.h"
#include "QmlHarness.h"
#include "RequireNameDialogModel.h"
#include "SignInRig.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "WebProfileRepository.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

const QString password = QString::fromLatin1(DevServerProcess::demoPassword);

// The app's transport, counting the profile requests sent and ended, so a test can wait for an
// answer to be handled instead of for a while.
class CountingClient final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override
    {
        ++sent;
        const auto counted = qScopeGuard([this] { ++ended; });
        co_return co_await m_transport.send(std::move(request), std::move(stop));
    }
    bool settled() const { return ended == sent; }

    int sent = 0;
    int ended = 0;

private:
    URLSessionHTTPClient m_transport;
};

// The app's pieces over one devserver: its sign-in client (browser captured), the session and the
// profile service, and a window that shows the sign-in sheet as the user meets it.
struct Rig {
    DevServerProcess &server;
    ScopedEnvironmentVariable trust;
    SignInClient signIn;
    std::shared_ptr<ClerkAuthSession> session;
    std::shared_ptr<CountingClient> profileClient = std::make_shared<CountingClient>();
    std::shared_ptr<WebProfileRepository> profiles;
    QmlHarness harness;
    QQuickItem *root = nullptr;

    explicit Rig(DevServerProcess &devServer)
        : server(devServer), trust("TUNORA_EXTRA_CA_CERTS", devServer.certificateAuthorityPath().toUtf8()), signIn(devServer),
          session(std::make_shared<ClerkAuthSession>(signIn.client)),
          profiles(std::make_shared<WebProfileRepository>(devServer.origin(), session, profileClient))
    {
        AuthenticationViewModel::setDefaultProfileRepository(profiles);
        NewsletterConsentPromptModel::setDefaultProfileRepository(profiles);
        RequireNameDialogModel::setDefaultProfileRepository(profiles);
    }
    ~Rig()
    {
        AuthenticationViewModel::setDefaultProfileRepository(nullptr);
        NewsletterConsentPromptModel::setDefaultProfileRepository(nullptr);
        RequireNameDialogModel::setDefaultProfileRepository(nullptr);
    }

    bool show(const QByteArray &type)
    {
        QQmlComponent component(&harness.engine());
        component.setData("import QtQuick\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property alias view: view\n " + type + " { id: view; anchors.fill: parent; authSession: session }\n}\n",
                          QUrl());
        root = harness.create(component, {{"session", QVariant::fromValue<QObject *>(session.get())}}, {520, 720});
        if (!root)
            qWarning() << component.errorString();
        return root != nullptr;
    }
    QObject *view() const { return root->property("view").value<QObject *>(); }
    template<typename Model>
    Model *model() const { return view()->property("model").value<Model *>(); }
    QQuickItem *item(const QString &name) const { return findItem(root, name); }

    // The keyboard, as a user drives the sheet.
    void press(const QString &name)
    {
        QQuickItem *control = item(name);
        QVERIFY2(control && control->isVisible() && control->isEnabled(), qPrintable(name));
        control->forceActiveFocus();
        QTest::keyClick(&harness.window(), Qt::Key_Space);
    }
    void type(const QString &name, const QString &text)
    {
        QQuickItem *field = item(name);
        QVERIFY2(field && field->isVisible(), qPrintable(name));
        field->forceActiveFocus();
        QTest::keyClick(&harness.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&harness.window(), Qt::Key_Backspace);
        for (const QChar c : text) {
            // Each character as the keyboard sends it: the text of a key press and its release.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&harness.window(), &press);
            QCoreApplication::sendEvent(&harness.window(), &release);
        }
    }
    QString banner(const QString &name) const
    {
        QQuickItem *shown = item(name);
        return shown && shown->isVisible() ? findItem(shown, QStringLiteral("errorText"))->property("text").toString() : QString();
    }

    // Google in the browser: the provider page filled in, its callback handed over as a second
    // start would.
    void continueWithGoogle(const QString &email, bool verified)
    {
        const qsizetype before = signIn.browser->opened.size();
        press(QStringLiteral("googleButton"));
        QTRY_COMPARE_WITH_TIMEOUT(signIn.browser->opened.size(), before + 1, 30'000);
        const QUrl callback = completeProviderPage(signIn.browser->opened.last(), email, QStringLiteral("Ana"), QString(), verified);
        QVERIFY(callback.isValid());
        QVERIFY(signIn.client->handleCallback(callback));
    }

    NewsEmailPreference preference() { return test::waitFor(profiles->newsEmailPreference()); }

    void signInAs(const QString &identifier)
    {
        const ClerkSignIn signedIn = test::waitFor(signIn.client->signInWithPassword(identifier, password));
        test::waitFor(signIn.client->setActive(signedIn.createdSessionId.value_or(QString())));
    }
};

// The bot check page in the browser: its button pressed; the callback it sends the browser to.
QUrl passCheckPage(const QUrl &page)
{
    const auto [status, html] = browse(page);
    if (status != 200 || !html.contains("I am human"))
        return {};
    const QUrlQuery query(page);
    const QByteArray form = "attempt=" + QUrl::toPercentEncoding(query.queryItemValue("attempt", QUrl::FullyDecoded))
        + "&redirect_url=" + QUrl::toPercentEncoding(query.queryItemValue("redirect_url", QUrl::FullyDecoded));
    const auto [posted, location] = browse(QUrl(page.toString(QUrl::RemoveQuery)), form);
    return posted == 302 ? QUrl(QString::fromUtf8(location)) : QUrl();
}

} // namespace

class TestSignInScreensEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void init() { m_warnings.emplace(); }

    void cleanup()
    {
        const QStringList warnings = m_warnings->take();
        m_warnings.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void emailForm_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("byReturn"); // Return in the password field, or the Sign In button
        QTest::addRow("signs in by Return") << " ada@tunora.test " << password << QString() << true;
        QTest::addRow("signs in by the button") << " ada@tunora.test " << password << QString() << false;
        QTest::addRow("wrong password by Return") << "ada" << "not-it"
                                                  << "Password is incorrect. Try again, or use another method." << true;
    }

    void emailForm()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, banner);
        QFETCH(bool, byReturn);
        Rig rig(m_server);
        QVERIFY(rig.show("AuthenticationView"));
        QSignalSpy dismissed(rig.view(), SIGNAL(dismissRequested()));
        rig.press(QStringLiteral("emailButton"));
        QTRY_VERIFY(rig.item(QStringLiteral("emailSignInScreen")));
        rig.type(QStringLiteral("emailIdentifier"), identifier);
        // Return in the identifier field submits nothing; in the password field it signs in.
        QTest::keyClick(&rig.harness.window(), Qt::Key_Return);
        QTest::qWait(0);
        QVERIFY(!rig.item(QStringLiteral("busySpinner"))->isVisible());
        rig.type(QStringLiteral("emailPassword"), password);
        if (byReturn)
            QTest::keyClick(&rig.harness.window(), Qt::Key_Return);
        else
            rig.press(QStringLiteral("emailSignInButton"));
        QTRY_VERIFY(dismissed.size() == 1 || !rig.banner(QStringLiteral("emailErrorBanner")).isEmpty());
        QCOMPARE(rig.banner(QStringLiteral("emailErrorBanner")), banner);
        QCOMPARE(rig.signIn.client->isSignedIn(), banner.isEmpty());
    }

    // A Google sign-up with an unverified address that misses a user name and the terms: the form,
    // then the code from the devserver's log (after a wrong one), then signed in with the news
    // switch's value saved as a sign-up answer.
    void googleSignUpWithCode()
    {
        Rig rig(m_server);
        QVERIFY(rig.show("AuthenticationView"));
        QSignalSpy dismissed(rig.view(), SIGNAL(dismissRequested()));
        rig.press(QStringLiteral("newsletterSwitch"));
        rig.continueWithGoogle(QStringLiteral("nadia@tunora.test"), false);
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("profileDetailsForm")), 30'000);
        QVERIFY(!rig.item(QStringLiteral("firstNameInput"))->isVisible());
        QVERIFY(!rig.item(QStringLiteral("passwordInput"))->isVisible());
        rig.type(QStringLiteral("usernameInput"), QStringLiteral("nadia_i"));
        rig.press(QStringLiteral("completeSignUpButton"));
        QTRY_COMPARE(rig.banner(QStringLiteral("continuationErrorBanner")), QStringLiteral("Please accept the terms to continue."));
        rig.press(QStringLiteral("legalAcceptedInput"));
        rig.press(QStringLiteral("completeSignUpButton"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("verificationCodeForm")), 30'000);
        const QString code = m_server.emailCode(QStringLiteral("nadia@tunora.test"));
        QCOMPARE(code.size(), 6);

        rig.type(QStringLiteral("verificationCodeInput"), code == "000000" ? "111111" : "000000");
        rig.press(QStringLiteral("verifyCodeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.banner(QStringLiteral("continuationErrorBanner")), QStringLiteral("Incorrect code"), 30'000);
        QVERIFY(!rig.item(QStringLiteral("verificationCodeInput"))->property("text").toString().isEmpty());

        rig.type(QStringLiteral("verificationCodeInput"), code);
        rig.press(QStringLiteral("verifyCodeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), 1, 30'000);
        QVERIFY(rig.signIn.client->isSignedIn());
        QCOMPARE(rig.signIn.client->username(), QStringLiteral("nadia_i"));
        const NewsEmailPreference stored = rig.preference();
        QVERIFY(stored.subscribed);
        QVERIFY(stored.promptCompleted);
    }

    // An expired code shows the service's text; a resend starts the 30 s wait and its code signs in.
    void expiredCodeAndResend()
    {
        DevServerProcess server;
        server.setArguments({"--session-token-lifetime", "3600", "--code-lifetime", "60"});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Rig rig(server);
        QVERIFY(rig.show("AuthenticationView"));
        QSignalSpy dismissed(rig.view(), SIGNAL(dismissRequested()));
        rig.continueWithGoogle(QStringLiteral("late@tunora.test"), false);
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("profileDetailsForm")), 30'000);
        rig.type(QStringLiteral("usernameInput"), QStringLiteral("late_one"));
        rig.press(QStringLiteral("legalAcceptedInput"));
        rig.press(QStringLiteral("completeSignUpButton"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("verificationCodeForm")), 30'000);
        const QString first = server.emailCode(QStringLiteral("late@tunora.test"));
        // Outlive the code on the server's clock.
        QVERIFY(server.advanceClock(61s));
        rig.type(QStringLiteral("verificationCodeInput"), first);
        rig.press(QStringLiteral("verifyCodeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.banner(QStringLiteral("continuationErrorBanner")),
                                  QStringLiteral("This code has expired. Request a new one."), 30'000);

        rig.press(QStringLiteral("resendCodeButton"));
        // The next code's wait shows on the button, which stays enabled so as to keep the focus.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.item(QStringLiteral("resendCodeLabel"))->property("text").toString().startsWith(QStringLiteral("Resend code in ")), 30'000);
        QVERIFY(rig.item(QStringLiteral("resendCodeButton"))->isEnabled());
        QString second;
        QTRY_VERIFY_WITH_TIMEOUT((second = server.emailCode(QStringLiteral("late@tunora.test"))) != first || second.isEmpty(), 30'000);
        rig.type(QStringLiteral("verificationCodeInput"), second);
        rig.press(QStringLiteral("verifyCodeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), 1, 30'000);
        QVERIFY(rig.signIn.client->isSignedIn());
    }

    // The bot check opens in the browser; its callback, handed over by a second start, completes
    // the sign-up. Cancel ends the wait, and a callback after it is dropped.
    void webCheck()
    {
        DevServerProcess server;
        server.setArguments({"--session-token-lifetime", "3600", "--auth-settings", ""});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Rig rig(server);
        QVERIFY(rig.show("AuthenticationView"));
        QSignalSpy dismissed(rig.view(), SIGNAL(dismissRequested()));
        rig.continueWithGoogle(QStringLiteral("ana+check@tunora.test"), true);
        QTRY_VERIFY_WITH_TIMEOUT(rig.item(QStringLiteral("humanVerificationForm")), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.signIn.browser->opened.size(), 2, 30'000);
        QTRY_VERIFY(rig.item(QStringLiteral("cancelVerificationButton"))->isVisible());

        // Cancel: the cancelled text, and the page's late callback finds nobody waiting.
        rig.press(QStringLiteral("cancelVerificationButton"));
        QTRY_COMPARE(rig.banner(QStringLiteral("continuationErrorBanner")),
                     QStringLiteral("Verification was cancelled. Tap Complete Verification to try again."));
        const QUrl stale = passCheckPage(rig.signIn.browser->opened.at(1));
        QVERIFY(stale.isValid());
        QVERIFY(!rig.signIn.client->handleCallback(stale));
        QVERIFY(!rig.signIn.client->isSignedIn());

        // Again: the page's callback completes the sign-up.
        rig.press(QStringLiteral("completeVerificationButton"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.signIn.browser->opened.size(), 3, 30'000);
        const QUrl page = rig.signIn.browser->opened.at(2);
        QCOMPARE(page.scheme(), QStringLiteral("http"));
        const QUrl callback = passCheckPage(page);
        QCOMPARE(callback.scheme(), QStringLiteral("app.tunora.tunora"));
        QVERIFY(rig.signIn.client->handleCallback(callback));
        QVERIFY(!rig.signIn.client->handleCallback(callback)); // once
        QTRY_COMPARE_WITH_TIMEOUT(dismissed.size(), 1, 30'000);
        QVERIFY(rig.signIn.client->isSignedIn());
    }

    // The nameless user: "Ana  Maria   Lopez" becomes Ana and Maria Lopez on the account.
    void nameDialog()
    {
        Rig rig(m_server);
        QVERIFY(rig.show("RequireNameDialog"));
        QVERIFY(!rig.model<RequireNameDialogModel>()->isVisible());
        rig.signInAs(QStringLiteral("listener@tunora.test"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.model<RequireNameDialogModel>()->isVisible(), 30'000);
        QVERIFY(!rig.item(QStringLiteral("continueButton"))->isEnabled());
        rig.type(QStringLiteral("nameInput"), QStringLiteral("  Ana  Maria   Lopez "));
        rig.press(QStringLiteral("continueButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model<RequireNameDialogModel>()->isVisible(), 30'000);
        QVERIFY(!rig.model<RequireNameDialogModel>()->hasError());
        QCOMPARE(rig.signIn.client->firstName(), QStringLiteral("Ana"));
        QCOMPARE(rig.signIn.client->lastName(), QStringLiteral("Maria Lopez"));
        // The web API's copy is the trimmed input, its runs of spaces kept.
        QCOMPARE(test::waitFor(rig.profiles->fetchSummary()).profile.name.value_or(QString()), QStringLiteral("Ana  Maria   Lopez"));
    }

    // The prompt waits for the sheet to close; "Not now" is stored as a prompt answer, so the next
    // launch asks nothing.
    void newsletterPrompt()
    {
        {
            Rig rig(m_server);
            QVERIFY(rig.show("NewsletterConsentPrompt"));
            rig.session->setAuthenticationPresented(true);
            const int sentBefore = rig.profileClient->sent;
            rig.signInAs(QStringLiteral("kalisa@tunora.test"));
            // Under the sheet the prompt does not even read the preference it would need to open.
            QTRY_VERIFY(rig.profileClient->settled());
            QCOMPARE(rig.profileClient->sent, sentBefore);
            QVERIFY(!rig.model<NewsletterConsentPromptModel>()->isPresented());
            rig.session->setAuthenticationPresented(false);
            QTRY_VERIFY_WITH_TIMEOUT(rig.model<NewsletterConsentPromptModel>()->isPresented(), 30'000);
            QQuickItem *notNow = nullptr;
            QTRY_VERIFY((notNow = findItem(rig.harness.window().contentItem(), QStringLiteral("notNowButton"))) && notNow->isVisible());
            notNow->forceActiveFocus();
            QTest::keyClick(&rig.harness.window(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.model<NewsletterConsentPromptModel>()->isSaving(), 30'000);
            QVERIFY(!rig.model<NewsletterConsentPromptModel>()->isPresented());
            const NewsEmailPreference stored = rig.preference();
            QVERIFY(!stored.subscribed);
            QVERIFY(stored.promptCompleted);
        }
        // The next launch, signed in as the same user: no prompt.
        Rig next(m_server);
        next.signInAs(QStringLiteral("kalisa@tunora.test"));
        QVERIFY(next.show("NewsletterConsentPrompt"));
        auto *model = next.model<NewsletterConsentPromptModel>();
        // The preference was read and answered; only then is "no prompt" an outcome.
        QTRY_VERIFY_WITH_TIMEOUT(next.profileClient->sent >= 1 && next.profileClient->settled(), 30'000);
        QCoreApplication::processEvents();
        QVERIFY(!model->isPresented());
    }

private:
    DevServerProcess m_server;
    std::optional<WarningCollector> m_warnings;
};

QTEST_MAIN(TestSignInScreensEndToEnd)
#include "tst_signin_screens_end_to_end.moc"

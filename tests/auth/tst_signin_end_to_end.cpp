/*
 * Runs password, Google and e-mail code sign-in against a real development server process, with
 * only the browser and the client's clock replaced. Each test starts its own server, puts that
 * server's certificate authority in the environment, and only then builds a client over it, so no
 * account, ration or clock step carries over. Some tests drive the view model through Sheet and
 * wait until it is idle; others call the client directly and block on waitFor. Tokens are judged
 * by what the server's web API answers to them.
 */
#include "AuthenticationViewModel.h"
#include "ClerkError.h"
#include "Clock.h"
#include "SignInRig.h"
#include "SingleInstance.h"
#include "WaitFor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

const QString password = QString::fromLatin1(DevServerProcess::demoPassword);

// The spy is declared after the model because members are built in that order and it needs a
// finished object to connect to. It is listening before the constructor body hands over the
// services, so no dismissal can be missed.
struct Sheet {
    AuthenticationViewModel model;
    QSignalSpy dismissed{&model, &AuthenticationViewModel::dismissRequested};

    explicit Sheet(const std::shared_ptr<ClerkClient> &client) { model.setServices(client, SteadyClock::instance()); }
    // An attempt counts as ended when no provider is working, whether it succeeded, failed, was
    // cancelled or stopped for more details. Tests therefore wait on this first and then check
    // which outcome it was.
    bool idle() const { return model.workingProvider() == AuthenticationViewModel::SignInProvider::None; }
};

// A web API request with a session token: its status.
int webApiStatus(DevServerProcess &server, const QByteArray &token)
{
    // A manager of its own for each call, so no connection or cookie from an earlier request can
    // influence the answer: the token alone decides.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.origin().toString() + QStringLiteral("/v1/recommendations?count=3")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This request does not go through the client under test, so it needs the server's authority
    // itself. It is added to the default authorities rather than replacing them.
    tls.addCaCertificates(QSslCertificate::fromPath(server.certificateAuthorityPath()));
    request.setSslConfiguration(tls);
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = network.get(request);
    // Makes the call synchronous. The reply finishes from within the event loop, so connecting
    // before exec() cannot miss the signal, and Qt emits finished for failed requests too.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    // Still readable here, since deleteLater() only schedules the deletion. Without any HTTP
    // answer the attribute is empty and becomes 0, which matches none of the statuses the tests
    // expect.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TestSignInEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_trust.emplace(QByteArray("TUNORA_EXTRA_CA_CERTS"), std::nullopt);
    }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("banner"); // empty: signed in
        QTest::addRow("e-mail address") << "ada@tunora.test" << password << QString();
        // The padding must not matter: this row has to end as user_ada with the same primary
        // address as the e-mail row.
        QTest::addRow("user name, padded") << "  ada\n" << password << QString();
        QTest::addRow("wrong password") << "ada@tunora.test" << "not-it" << "Password is incorrect. Try again, or use another method.";
        // Uses the correct demo password, so the identifier is the only thing that can be refused.
        QTest::addRow("unknown identifier") << "nobody@tunora.test" << password << "Couldn't find your account.";
    }

    // One body serves success and failure: an empty banner means signed in and dismissed exactly
    // once, any other text means that error, no session and a sheet that stays open.
    void passwordSignIn()
    {
        QFETCH(QString, identifier);
        // Hides the file's constant of the same name, so the row's value is what gets typed,
        // "not-it" included.
        QFETCH(QString, password);
        QFETCH(QString, banner);
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        Sheet sheet(rig.client);
        sheet.model.setProperty("emailLoginIdentifier", identifier);
        sheet.model.setEmailLoginPassword(password);
        sheet.model.startEmailSignIn();
        // The attempt must already be running when startEmailSignIn() returns. Otherwise the wait
        // below could pass at once, before anything had happened.
        QVERIFY(!sheet.idle());
        QTRY_VERIFY_WITH_TIMEOUT(sheet.idle(), 30'000);
        QCOMPARE(sheet.model.errorMessageText(), banner);
        QCOMPARE(rig.client->isSignedIn(), banner.isEmpty());
        QCOMPARE(sheet.dismissed.size(), banner.isEmpty() ? 1 : 0);
        if (banner.isEmpty()) {
            QCOMPARE(rig.client->userId(), QStringLiteral("user_ada"));
            QCOMPARE(rig.client->primaryEmailAddress(), QStringLiteral("ada@tunora.test"));
            QVERIFY(rig.client->imageUrl().startsWith(server.origin().toString() + "/media/avatars/"));
        }
    }

    // Google through the provider page, the callback arriving through a second start's socket.
    void googleThroughTheProviderPage_data()
    {
        QTest::addColumn<QStringList>("serverArguments");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("signedIn");
        // The enum travels as an int, so the column needs no metatype of its own; the comparison
        // casts the model's value the same way.
        QTest::addColumn<int>("continuation");
        QTest::addRow("existing account") << QStringList() << "kalisa@tunora.test" << true
                                          << int(AuthenticationViewModel::ContinuationKind::None);
        QTest::addRow("new identity, complete at once") << QStringList{"--auth-settings", ""} << "new@tunora.test" << true
                                                        << int(AuthenticationViewModel::ContinuationKind::None);
        // The same address as the row above is still new here, because each row starts a fresh
        // server. Only the server's arguments differ, and with them whether the sign-up can finish
        // at once.
        QTest::addRow("new identity without user name") << QStringList() << "new@tunora.test" << false
                                                        << int(AuthenticationViewModel::ContinuationKind::ProfileDetails);
    }

    void googleThroughTheProviderPage()
    {
        QFETCH(QStringList, serverArguments);
        QFETCH(QString, email);
        QFETCH(bool, signedIn);
        QFETCH(int, continuation);
        DevServerProcess server;
        // The arguments must be set before start(), which launches the process with them.
        server.setArguments(serverArguments);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        QTemporaryDir folder;
        // The socket lies in a temporary folder, so neither a running copy of the app nor another
        // test run can take the primary role.
        SingleInstance running(QStringLiteral("app.tunora.Tunora"), folder.filePath(QStringLiteral("socket")));
        QCOMPARE(running.start({QStringLiteral("tunora")}), SingleInstance::Role::Primary);
        connect(&running, &SingleInstance::callbackReceived, rig.client.get(), [&rig](const QUrl &url) { rig.client->handleCallback(url); });

        Sheet sheet(rig.client);
        sheet.model.startGoogleSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(rig.browser->opened.size(), 1, 30'000);
        const QUrl page = rig.browser->opened.first();
        QCOMPARE(page.scheme(), QStringLiteral("http"));
        QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
        const QUrl callback = completeProviderPage(page, email, QStringLiteral("Nadia"), QStringLiteral("Ishimwe"));
        QVERIFY(callback.isValid());
        QCOMPARE(callback.host(), QStringLiteral("callback"));

        // Plays the process the system starts for the callback link. With the same name and socket
        // it finds the first instance, becomes secondary and passes its arguments on; the first
        // then emits callbackReceived, which feeds the client.
        SingleInstance second(QStringLiteral("app.tunora.Tunora"), folder.filePath(QStringLiteral("socket")));
        QCOMPARE(second.start({QStringLiteral("tunora"), callback.toString(QUrl::FullyEncoded)}), SingleInstance::Role::Secondary);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.idle(), 30'000);
        QCOMPARE(sheet.model.errorMessageText(), QString());
        QCOMPARE(rig.client->isSignedIn(), signedIn);
        QCOMPARE(int(sheet.model.continuationKind()), continuation);
        QCOMPARE(sheet.dismissed.size(), signedIn ? 1 : 0);
        if (!signedIn) {
            // The names the provider gave are filled in; the user name is left to the user.
            QCOMPARE(sheet.model.firstNameInput(), QStringLiteral("Nadia"));
            QCOMPARE(sheet.model.lastNameInput(), QStringLiteral("Ishimwe"));
            QCOMPARE(sheet.model.usernameInput(), QString());
        }
        // The callback is spent: handing it over again does nothing.
        QVERIFY(!rig.client->handleCallback(callback));
    }

    // Short-lived tokens are renewed before they run out, and the web API takes them.
    void renewalWithShortTokens()
    {
        DevServerProcess server;
        // Chosen just above the 10 s of remaining life the test asks for: 12 s left is enough to
        // keep the token, and a step of 3 s is enough to force a new one.
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("12")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        const ClerkSignIn signIn = test::waitFor(rig.client->signInWithPassword(QStringLiteral("ada"), password));
        // Signing in returns the id of the created session, and this second call makes it the
        // active one. Tokens can be asked for only after both.
        test::waitFor(rig.client->setActive(*signIn.createdSessionId));

        // The token's 12 s count from when it came, on the client's own clock, which stands still
        // until moved: it is kept.
        const auto first = test::waitFor(rig.client->sessionToken(10s));
        QVERIFY(first && !first->isEmpty());
        QCOMPARE(test::waitFor(rig.client->sessionToken(10s)), first);
        QCOMPARE(webApiStatus(server, first->toLatin1()), 200);
        rig.clock.advance(3s); // now 9 s are left: renewed
        const auto second = test::waitFor(rig.client->sessionToken(10s));
        QVERIFY(second && !second->isEmpty());
        QCOMPARE(webApiStatus(server, second->toLatin1()), 200);
        // Not strictly greater: only the client's clock was moved, so the server may issue both
        // tokens within the same moment and give them equal expiries.
        QCOMPARE(ClerkClient::expiryOf(*second).value_or(0) >= ClerkClient::expiryOf(*first).value_or(0), true);
    }

    void refusedTokens()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        const ClerkSignIn signIn = test::waitFor(rig.client->signInWithPassword(QStringLiteral("ada"), password));
        test::waitFor(rig.client->setActive(*signIn.createdSessionId));
        const QByteArray token = test::waitFor(rig.client->sessionToken(10s)).value_or(QString()).toLatin1();
        // Shows that the untouched token is accepted, so each 401 below comes from the one thing
        // changed before it.
        QCOMPARE(webApiStatus(server, token), 200);

        // Forged: the same claims under another signature.
        QByteArray forged = token;
        // Swaps in a character that surely differs: an A becomes B, anything else becomes A. The
        // last character is left alone because in base64url some of its bits may be unused, and a
        // change there could decode to the same signature.
        forged[forged.size() - 2] = forged.at(forged.size() - 2) == 'A' ? 'B' : 'A';
        QCOMPARE(webApiStatus(server, forged), 401);
        QCOMPARE(webApiStatus(server, "not.a.token"), 401);
        // Signed out: the token of a session that has ended.
        test::waitFor(rig.client->signOut());
        QVERIFY(!rig.client->isSignedIn());
        // The very text that got 200 above, with no clock moved in between, so the refusal must
        // come from the ended session.
        QCOMPARE(webApiStatus(server, token), 401);
        QCOMPARE(test::waitFor(rig.client->sessionToken(10s)), std::nullopt);
    }

    void expiredToken()
    {
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        const ClerkSignIn signIn = test::waitFor(rig.client->signInWithPassword(QStringLiteral("ada"), password));
        test::waitFor(rig.client->setActive(*signIn.createdSessionId));
        const QByteArray token = test::waitFor(rig.client->sessionToken(0s)).value_or(QString()).toLatin1();
        QVERIFY(!token.isEmpty());
        QCOMPARE(webApiStatus(server, token), 200);
        // One second past the 60 s lifetime, on the server's clock only. The client is not asked
        // again, as it might fetch a new token; the old one is sent as it is.
        QVERIFY(server.advanceClock(61s));
        QCOMPARE(webApiStatus(server, token), 401);
    }

    // Starts at the sheet to get a sign-up that lacks details, then finishes it with direct client
    // calls on that sign-up's id, so each answer's status can be checked.
    void emailCodes()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        Sheet sheet(rig.client);
        sheet.model.startGoogleSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(rig.browser->opened.size(), 1, 30'000);
        // An address the provider did not vouch for is confirmed with a code once the details are given.
        QVERIFY(rig.client->handleCallback(completeProviderPage(rig.browser->opened.first(), "code@tunora.test", "C", "D", false)));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.idle(), 30'000);
        QCOMPARE(int(sheet.model.continuationKind()), int(AuthenticationViewModel::ContinuationKind::ProfileDetails));
        // The step can be dereferenced because the check above has established that the sign-up is
        // waiting for details.
        const QString signUpId = sheet.model.continuationStep()->signUp.id;
        QList<std::pair<QString, QString>> details{{"username", "codeuser"}, {"legal_accepted", "true"}};
        const ClerkSignUp updated = test::waitFor(rig.client->updateSignUp(signUpId, details));
        QCOMPARE(updated.unverifiedFields, QList<SignUpField>{SignUpField{"email_address"}});
        test::waitFor(rig.client->prepareEmailVerification(signUpId));
        const QString code = server.emailCode(QStringLiteral("code@tunora.test"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());
        // Never equal to the real code: if that happens to be 000000, 111111 is tried instead.
        const QString wrong = code == "000000" ? "111111" : "000000";
        for (int attempt = 0; attempt < 5; ++attempt) {
            try {
                test::waitFor(rig.client->attemptVerification(signUpId, "email_code", wrong));
                // Reached only if the call did not throw; QFAIL then ends the test here.
                QFAIL("a wrong code passed");
            } catch (const ClerkAPIError &error) {
                QCOMPARE(error.status(), 422);
            }
        }
        // Five wrong attempts end the code, even the right one.
        try {
            test::waitFor(rig.client->attemptVerification(signUpId, "email_code", code));
            QFAIL("a dead code passed");
        } catch (const ClerkAPIError &error) {
            QCOMPARE(error.status(), 429);
        }
        // A new code replaces the dead one and brings fresh attempts, so the code has to be read
        // from the server again below.
        test::waitFor(rig.client->prepareEmailVerification(signUpId));
        const ClerkSignUp done = test::waitFor(rig.client->attemptVerification(signUpId, "email_code",
                                                                          server.emailCode(QStringLiteral("code@tunora.test"))));
        QVERIFY(done.createdSessionId);
        test::waitFor(AuthenticationViewModel::activateSession(&sheet.model, *done.createdSessionId));
        QCOMPARE(rig.client->username(), QStringLiteral("codeuser"));
    }

    // A browser that cannot start: the sheet shows the page's address and keeps waiting, and
    // "Cancel" ends the wait with no error and no sign-in.
    void aBrowserSignInThatNoBrowserOpenedCanBeCancelled()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        rig.browser->fails = true;
        Sheet sheet(rig.client);
        sheet.model.startGoogleSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(rig.browser->opened.size(), 1, 30'000);
        QVERIFY(sheet.model.isWaitingForBrowserSignIn());
        QCOMPARE(sheet.model.unopenedBrowserPage(), rig.browser->opened.first().toString(QUrl::FullyEncoded));

        sheet.model.cancelBrowserSignIn();
        // Cancelling may finish only after a turn of the event loop, so the state is checked once
        // the model is idle.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.idle(), 30'000);
        QVERIFY(!sheet.model.isWaitingForBrowserSignIn());
        QCOMPARE(sheet.model.unopenedBrowserPage(), QString());
        QCOMPARE(sheet.model.errorMessageText(), QString());
        QVERIFY(!rig.client->isSignedIn());
        QCOMPARE(sheet.dismissed.size(), 0);
    }

    // The stand-in rations what the hosted service rations, with its 429 answer: wrong passwords
    // per account (then even the right one waits), new e-mail codes per sign-up.
    void guessingIsRationed()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignInClient rig(server);
        // Turns an attempt into a number to compare: 200 means the call returned without throwing,
        // anything else is the error's own status.
        const auto statusOf = [&](const QString &tried) {
            try {
                test::waitFor(rig.client->signInWithPassword(QStringLiteral("ada"), tried));
                return 200;
            } catch (const ClerkAPIError &error) {
                return error.status();
            }
        };
        for (int attempt = 0; attempt < 10; ++attempt)
            QCOMPARE(statusOf(QStringLiteral("not-it")), 422);
        QCOMPARE(statusOf(password), 429);
        QVERIFY(server.advanceClock(15min + 1s));
        // The right password works again one second after the 15 minutes are over. The session is
        // never made active, so the Google sign-up below starts from a signed-out client.
        QCOMPARE(statusOf(password), 200);

        Sheet sheet(rig.client);
        sheet.model.startGoogleSignIn();
        QTRY_COMPARE_WITH_TIMEOUT(rig.browser->opened.size(), 1, 30'000);
        QVERIFY(rig.client->handleCallback(completeProviderPage(rig.browser->opened.first(), "many@tunora.test", "M", "N", false)));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.idle(), 30'000);
        const QString signUpId = sheet.model.continuationStep()->signUp.id;
        test::waitFor(rig.client->updateSignUp(signUpId, {{"username", "manycodes"}, {"legal_accepted", "true"}}));
        const auto prepareStatus = [&] {
            try {
                test::waitFor(rig.client->prepareEmailVerification(signUpId));
                return 200;
            } catch (const ClerkAPIError &error) {
                return error.status();
            }
        };
        for (int code = 0; code < 5; ++code)
            QCOMPARE(prepareStatus(), 200);
        // The sixth request within the hour is refused, and moving the server's clock on by an
        // hour allows another.
        QCOMPARE(prepareStatus(), 429);
        QVERIFY(server.advanceClock(1h));
        QCOMPARE(prepareStatus(), 200);
    }

private:
    // Optional so that initTestCase can fill it when the run begins; as a member it lasts until
    // the test object is destroyed, around the variable each test sets for itself.
    std::optional<ScopedEnvironmentVariable> m_trust;
};

// No window is needed, as the view model is driven without QML, but the application object's event
// loop still carries the network and socket traffic.
QTEST_GUILESS_MAIN(TestSignInEndToEnd)
#include "tst_signin_end_to_end.moc"

/*
 * Runs ClerkClient against a local TLS server with canned answers and checks what it keeps, hands
 * out and reports. The tests that need a service build a Rig, which joins the server, an in-memory
 * store, a recording browser opener and hand-moved clocks around one client. A test queues
 * answers, usually calls refreshClient() to give the client a state, performs the operation, then
 * inspects the result, the recorded requests and the stored record. Browser flows are left
 * suspended while the test plays the user, moving time or passing a callback URL in. Restarts are
 * played by a second client built over the first one's store.
 */
#include "AuthFixtures.h"
#include "ClientFixtures.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "ClerkError.h"
#include "ClientStore.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "TestCertificateAuthority.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// Lets a FixtureResponse travel through QVariant, which QTest needs for the "answer" column of
// badAnswers. The macro has to stand at global scope and before the first use of the type as a
// column.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// The wall clock's start in milliseconds. JWT times are in seconds, so the tests divide by 1000: a
// token ending 5 s after the start expires at 1'800'000'005.
constexpr qint64 startMs = 1'800'000'000'000;
const QString applicationId = QStringLiteral("app.tunora.Tunora");

// The client holds a pointer to clock and a callback that reads now through this, so a Rig must
// stay where it was built. The client is declared last and therefore destroyed first, while the
// clock and the server still exist.
struct Rig {
    FixtureServer server{FixtureServer::Transport::Tls};
    // Wall-clock time, kept apart from the ManualClock below. Changing now moves no timers, and
    // advancing clock leaves now alone, so a test can tell which of the two a rule depends on.
    qint64 now = startMs;
    std::shared_ptr<CapturingUrlOpener> browser = std::make_shared<CapturingUrlOpener>();
    std::shared_ptr<MemoryClientStore> store = std::make_shared<MemoryClientStore>();
    ManualClock clock;
    std::unique_ptr<ClerkClient> client;

    // Restores from an empty store before the test body begins, so each test starts from a client
    // that has finished restoring and has no session.
    Rig()
    {
        ClerkClient::Services services;
        services.http = std::make_shared<URLSessionHTTPClient>();
        services.store = store;
        services.browser = browser;
        // Reads now at the moment of the call, so a later change to rig.now is seen by a client
        // that already exists.
        services.wallClock = [this] { return now; };
        // One manual clock serves both roles, so a single advance() moves the timers and the token
        // lifetimes together.
        services.clock = &clock;
        services.lifetimeClock = &clock;
        // The key is made from the server's own host and port, which is how the client comes to
        // address the fixture.
        client = std::make_unique<ClerkClient>(ClerkClient::publishableKeyForHost(server.baseUrl().authority()),
                                               applicationId, std::move(services));
        test::waitFor(client->restore());
    }

    // Signs in by letting the service report a client that already has an active session, without
    // going through a sign-in flow. The answer's Authorization header hands over "client-token-1",
    // which later requests are expected to send back.
    void signIn()
    {
        server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(clientJson(true), "null"))
                                                .withHeader("Authorization", "client-token-1"));
        test::waitFor(client->refreshClient());
        QVERIFY(client->isSignedIn());
    }

    // Counts token requests for sess_1. The answers are the same each time, so this count is what
    // shows whether a token came from the cache or from the service.
    int tokenRequests() const { return server.requestsTo("POST", "/v1/client/sessions/sess_1/tokens").size(); }
};

// Turns the way an action ends into one comparable string: the user's text for a reported error,
// or a marker in angle brackets for a cancel or a normal return. An exception of another type
// passes through and fails the test.
QString errorTextOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    } catch (const Cancelled &) {
        return QStringLiteral("<cancelled>");
    }
    return QStringLiteral("<no error>");
}

} // namespace

// QTest pairs a slot with the _data slot of the same name and runs it once per row. The bodies
// build their own clients and servers, so rows share nothing but the trust set up in initTestCase.
class TestClerkClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The fixture server speaks TLS, so its certificate authority has
    // to be trusted before the first Rig makes a connection.
    void initTestCase()
    {
        m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
    }

    // The stored client record is the service's as it sent it: a session id with a leading U+FEFF
    // names the same session after a restart as before it.
    void aRestartKeepsTheClientAsSent_data()
    {
        QTest::addColumn<QByteArray>("activeSessionId");
        QTest::addColumn<bool>("signedIn");
        // Here the session's id carries the mark but the active id does not. The two differ byte
        // for byte, so no session is active and the client counts as signed out.
        QTest::addRow("the mark on the session only") << QByteArray("sess_1") << false;
        // The last hex escape ends before "sess_1" because s is not a hex digit. An id starting
        // with a to f or a digit would be swallowed by the escape.
        QTest::addRow("the mark on both") << QByteArray("\xEF\xBB\xBFsess_1") << true;
    }

    void aRestartKeepsTheClientAsSent()
    {
        QFETCH(QByteArray, activeSessionId);
        QFETCH(bool, signedIn);
        Rig rig;
        QByteArray client = clientJson(true);
        // The opening quote in the pattern keeps this from matching inside
        // "last_active_session_id", where id follows an underscore. That field is therefore still
        // untouched when the next line looks for it.
        client.replace("\"id\":\"sess_1\"", "\"id\":\"\xEF\xBB\xBFsess_1\"");
        client.replace("\"last_active_session_id\":\"sess_1\"", "\"last_active_session_id\":\"" + activeSessionId + "\"");
        rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(client, "null"))
                                                    .withHeader("Authorization", "client-token-1"));
        test::waitFor(rig.client->refreshClient());
        QCOMPARE(rig.client->isSignedIn(), signedIn);
        // Looks for the raw UTF-8 bytes of the mark, so a record that dropped it on the way to the
        // store fails here, before the restart is tried.
        QVERIFY(rig.store->blob && rig.store->blob->contains("\xEF\xBB\xBFsess_1"));

        // The restart reads the record; the service cannot be reached to renew it.
        rig.server.respond("GET", "/v1/client", FixtureResponse::withStatus(503));
        // The second client shares the store and the wall clock with the first, and nothing else
        // it knows can come from the first. Its session after restore() must come from the stored
        // record.
        ClerkClient::Services services;
        services.http = std::make_shared<URLSessionHTTPClient>();
        services.store = rig.store;
        services.browser = rig.browser;
        services.wallClock = [&rig] { return rig.now; };
        ClerkClient restarted(ClerkClient::publishableKeyForHost(rig.server.baseUrl().authority()), applicationId,
                              std::move(services));
        test::waitFor(restarted.restore());
        QCOMPARE(restarted.isSignedIn(), signedIn);
        // The failed renewal must not have rewritten the record without the mark, nor removed it.
        QVERIFY(rig.store->blob && rig.store->blob->contains("\xEF\xBB\xBFsess_1"));
    }

    void publishableKeyNamesTheHost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("frontendApi");
        const auto encoded = [](const QByteArray &text) { return QString::fromLatin1(text.toBase64()); };
        QTest::addRow("test key") << "pk_test_" + encoded("clerk.example.org$") << "https://clerk.example.org";
        QTest::addRow("live key with port") << "pk_live_" + encoded("127.0.0.1:8443$") << "https://127.0.0.1:8443";
        QTest::addRow("no key") << QString() << QString();
        QTest::addRow("unknown prefix") << "sk_test_" + encoded("clerk.example.org$") << QString();
        QTest::addRow("no closing dollar") << "pk_test_" + encoded("clerk.example.org") << QString();
        // In this row and the next two the decoded text holds more than a host and a port.
        // Accepting it would let a key choose the scheme, path or user of the service's address.
        QTest::addRow("a scheme rides along") << "pk_test_" + encoded("http://evil.example$") << QString();
        QTest::addRow("a path rides along") << "pk_test_" + encoded("clerk.example.org/x$") << QString();
        QTest::addRow("a user rides along") << "pk_test_" + encoded("me@clerk.example.org$") << QString();
        QTest::addRow("not base64") << "pk_test_!!!" << QString();
    }

    void publishableKeyNamesTheHost()
    {
        QFETCH(QString, key);
        QFETCH(QString, frontendApi);
        const auto url = ClerkClient::frontendApiFromPublishableKey(key);
        // A refused key gives no URL, which is compared as an empty string, so the empty
        // expectation in the data rows means refusal.
        QCOMPARE(url ? url->toString() : QString(), frontendApi);
    }

    // With an empty key and no services the client must still be usable: it counts as restored
    // without a call to restore(), and asking for a token gives none instead of an error.
    // Operations the user starts fail with a text that can be shown.
    void unconfiguredClientFailsEveryOperation()
    {
        ClerkClient client(QString(), applicationId, {});
        QVERIFY(!client.isSignedIn());
        QVERIFY(client.isRestored());
        QCOMPARE(test::waitFor(client.sessionToken(10s)), std::nullopt);
        const QString text = QStringLiteral("Sign-in is not available in this build.");
        QCOMPARE(errorTextOf([&] { test::waitFor(client.signInWithPassword("a", "b")); }), text);
        QCOMPARE(errorTextOf([&] { test::waitFor(client.authenticateWithRedirect(OAuthProvider::Google)); }), text);
        QCOMPARE(errorTextOf([&] { test::waitFor(client.signOut()); }), text);
    }

    // A cached token is handed out only while it has more than the buffer left; one that cannot
    // be read is never kept.
    void tokenCache_data()
    {
        QTest::addColumn<QString>("jwt");
        QTest::addColumn<int>("requestsForTwoCalls");
        // The rows surround a 10 s buffer. With 5 s or exactly 10 s left the token does not have
        // more than the buffer, so the second call asks again and makes 2 requests; with 11 s left
        // it is reused and there is 1.
        QTest::addRow("expires in 5 s: renewed") << jwtExpiringAt(startMs / 1000 + 5) << 2;
        QTest::addRow("expires in exactly 10 s: renewed") << jwtExpiringAt(startMs / 1000 + 10) << 2;
        QTest::addRow("expires in 11 s: cached") << jwtExpiringAt(startMs / 1000 + 11) << 1;
        // A token that cannot be read is still handed to the caller, as the body checks, but
        // without a known expiry it cannot be reused, so two calls cost two requests.
        QTest::addRow("malformed: never cached") << QStringLiteral("not-a-token") << 2;
        QTest::addRow("unreadable claims: never cached") << QStringLiteral("a.bm90IGpzb24.c") << 2;
    }

    void tokenCache()
    {
        QFETCH(QString, jwt);
        QFETCH(int, requestsForTwoCalls);
        Rig rig;
        rig.signIn();
        rig.server.respond("POST", "/v1/client/sessions/sess_1/tokens", FixtureResponse::ok(tokenAnswer(jwt)));
        // The empty deleter lets the session borrow the client without owning it, because the
        // Rig's unique_ptr will delete it. The session is declared after the Rig and so goes
        // first.
        ClerkAuthSession session(std::shared_ptr<AuthClient>(rig.client.get(), [](AuthClient *) {}));
        QCOMPARE(test::waitFor(session.sessionToken()), jwt);
        // The service would give the same token again, so this comparison holds with or without
        // the cache; the request count below tells the two apart.
        QCOMPARE(test::waitFor(session.sessionToken()), jwt);
        QCOMPARE(rig.tokenRequests(), requestsForTwoCalls);
        // The client token travels bare in the Authorization header.
        QCOMPARE(rig.server.requestsTo("POST", "/v1/client/sessions/sess_1/tokens").first().header("Authorization"),
                 QByteArray("client-token-1"));
    }

    // A token that comes with the client has its whole lifetime ahead, counted on the device's
    // clock; read back from storage after a restart, it has at most what the wall clock leaves.
    void aStoredTokenKeepsOnlyWhatTheWallClockLeaves_data()
    {
        QTest::addColumn<qint64>("restartAfterMs");
        QTest::addColumn<int>("renewals");
        QTest::addRow("restarted at once: kept") << qint64(0) << 0;
        // The token lives 60 s, so 55 s later 5 s remain, less than the 10 s the caller asks for,
        // and one renewal follows. Restarted at once it still has 60 s and none is needed.
        QTest::addRow("restarted 55 s later: renewed") << qint64(55'000) << 1;
    }

    void aStoredTokenKeepsOnlyWhatTheWallClockLeaves()
    {
        QFETCH(qint64, restartAfterMs);
        QFETCH(int, renewals);
        Rig rig;
        const QString jwt = jwtIssuedAt(startMs / 1000, startMs / 1000 + 60);
        QByteArray client = clientJson(true);
        // Adds a token to the active session in the client's JSON, so the client can learn it from
        // the refresh and needs no token request.
        client.replace("\"status\":\"active\"",
                       "\"status\":\"active\",\"last_active_token\":{\"object\":\"token\",\"jwt\":\"" + jwt.toLatin1() + "\"}");
        rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(client, "null")).withHeader("Authorization", "client-token-1"));
        test::waitFor(rig.client->refreshClient());
        QCOMPARE(test::waitFor(rig.client->sessionToken(10s)), jwt);
        QCOMPARE(rig.tokenRequests(), 0);

        // The restart cannot reach the service: it has only the stored client.
        rig.now += restartAfterMs;
        rig.server.respond("GET", "/v1/client", FixtureResponse::withStatus(503));
        // Issued at the restart's own time. With no delay both tokens are made from the same
        // times, so the request count at the end, not the token, proves that nothing was renewed.
        const QString renewed = jwtIssuedAt(rig.now / 1000, rig.now / 1000 + 60);
        rig.server.respond("POST", "/v1/client/sessions/sess_1/tokens", FixtureResponse::ok(tokenAnswer(renewed)));
        // A new clock that shares nothing with the first client's, as after a real restart. The
        // token's age cannot be taken from it; only the wall clock shows the 55 s that passed.
        ManualClock restartedClock;
        ClerkClient::Services services;
        services.http = std::make_shared<URLSessionHTTPClient>();
        services.store = rig.store;
        services.wallClock = [&rig] { return rig.now; };
        services.clock = &restartedClock;
        services.lifetimeClock = &restartedClock;
        ClerkClient restarted(ClerkClient::publishableKeyForHost(rig.server.baseUrl().authority()), applicationId,
                              std::move(services));
        test::waitFor(restarted.restore());
        QVERIFY(restarted.isSignedIn());
        QCOMPARE(test::waitFor(restarted.sessionToken(10s)), renewals ? renewed : jwt);
        QCOMPARE(rig.tokenRequests(), renewals);
    }

    void concurrentCallersShareOneRenewal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        // The outcome column is what a caller gets: on success the token itself, which the body
        // also puts into the answer, and on failure the error's text.
        QTest::addRow("success") << 200 << jwtExpiringAt(startMs / 1000 + 60);
        QTest::addRow("failure reaches all") << 503 << QStringLiteral("The sign-in service is unavailable (503).");
    }

    void concurrentCallersShareOneRenewal()
    {
        QFETCH(int, status);
        QFETCH(QString, outcome);
        Rig rig;
        rig.signIn();
        FixtureResponse answer = status == 200 ? FixtureResponse::ok(tokenAnswer(outcome)) : FixtureResponse::withStatus(status);
        // The delay keeps the first request open while the other callers arrive. With an immediate
        // answer they could find a cached token, and the test would no longer show that they share
        // a request.
        rig.server.respond("POST", "/v1/client/sessions/sess_1/tokens", answer.after(50ms));
        QStringList outcomes;
        // The lambda is a coroutine that captures by reference. Its closure lives until the end of
        // this statement, and waitFor returns only once the coroutine is done, so the captures
        // stay valid throughout.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            std::vector<QCoro::Task<QString>> callers;
            for (int i = 0; i < 50; ++i) {
                // This closure is gone as soon as push_back returns, while its coroutine is still
                // suspended. It therefore captures nothing and takes the client as a parameter.
                // QCoro tasks start running when called, so all 50 have asked before the first is
                // awaited.
                callers.push_back([](ClerkClient &client) -> QCoro::Task<QString> {
                    try {
                        co_return (co_await client.sessionToken(10s)).value_or(QStringLiteral("<none>"));
                    } catch (const UserFacingError &error) {
                        co_return error.userFacingText();
                    }
                }(*rig.client));
            }
            // The callers turn errors into text themselves, so one failure does not end this loop
            // and there is an entry for each caller, also in the 503 row.
            for (auto &caller : callers)
                outcomes.append(co_await std::move(caller));
        }());
        QCOMPARE(outcomes.size(), 50);
        QCOMPARE(outcomes.count(outcome), 50);
        // One request for 50 callers holds in both rows: a failure is passed to those waiting and
        // does not make each of them try again.
        QCOMPARE(rig.tokenRequests(), 1);
    }

    // Without a session there is nothing to renew, so the answer is no token rather than an error,
    // and the service is not asked.
    void signedOutHasNoToken()
    {
        Rig rig;
        rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(clientJson(false), "null")));
        test::waitFor(rig.client->refreshClient());
        QCOMPARE(test::waitFor(rig.client->sessionToken(10s)), std::nullopt);
        QCOMPARE(rig.tokenRequests(), 0);
    }

    // What the user reads when the service answers badly, and what the stored client token does.
    void badAnswers_data()
    {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signedInAfter");
        // Offered in the header of answers whose body cannot be used. The body of the test then
        // checks that "client-token-1" is still the one sent.
        const QByteArray newToken = "client-token-2";
        QTest::addRow("5xx") << FixtureResponse::withStatus(502) << "The sign-in service is unavailable (502)." << true;
        QTest::addRow("unreadable JSON") << FixtureResponse::ok("{oops").withHeader("Authorization", newToken)
                                         << "The sign-in service returned data the app could not read." << true;
        QTest::addRow("missing field") << FixtureResponse::ok(envelope(R"({"id":"sia_1"})")).withHeader("Authorization", newToken)
                                       << "The sign-in service returned data the app could not read." << true;
        // This row and the next two fix the order in which an error's text is chosen: the long
        // message, then the short one, then the code in parentheses. An empty string counts as
        // absent.
        QTest::addRow("error without messages")
            << FixtureResponse::withStatus(422, R"({"errors":[{"code":"form_password_incorrect","message":"","long_message":""}]})")
            << "The sign-in service refused the request (form_password_incorrect)." << true;
        QTest::addRow("long message first")
            << FixtureResponse::withStatus(422, R"({"errors":[{"code":"form_password_incorrect","message":"Incorrect","long_message":"Password is incorrect. Try again."}]})")
            << "Password is incorrect. Try again." << true;
        QTest::addRow("empty long message falls back")
            << FixtureResponse::withStatus(422, R"({"errors":[{"code":"x","message":"Incorrect","long_message":""}]})")
            << "Incorrect" << true;
        QTest::addRow("unreadable error") << FixtureResponse::withStatus(400, "<html>")
                                          << "The sign-in service returned data the app could not read." << true;
        // The one row that ends the session. This 401 with authentication_invalid signs the client
        // out, whereas the 422 and 5xx rows leave it signed in.
        QTest::addRow("client unknown: signed out")
            << FixtureResponse::withStatus(401, R"({"errors":[{"code":"authentication_invalid","message":"Unauthorized"}]})")
            << "Unauthorized" << false;
        QTest::addRow("no answer in time") << FixtureResponse::stall() << TransportError(TransportError::Kind::TimedOut).userFacingText() << true;
    }

    void badAnswers()
    {
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, text);
        QFETCH(bool, signedInAfter);
        Rig rig;
        rig.signIn();
        // Only the stalled answer's own wait is short.
        if (answer.ending == FixtureResponse::Ending::Stall)
            rig.client->setRequestTimeout(300ms);
        rig.server.respond("POST", "/v1/client/sign_ins", answer);
        QCOMPARE(errorTextOf([&] { test::waitFor(rig.client->signInWithPassword("ada", "secret")); }), text);
        QCOMPARE(rig.client->isSignedIn(), signedInAfter);
        // Puts a long timeout back after the stalled row, so the refresh below is not cut short by
        // the 300 ms meant for the stall.
        rig.client->setRequestTimeout(30s);
        if (signedInAfter) {
            // Only a valid answer replaces the stored client token.
            rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(clientJson(true), "null")));
            test::waitFor(rig.client->refreshClient());
            // The refresh in signIn() was also a GET of this path, so the last one is the request
            // made after the bad answer.
            QCOMPARE(rig.server.requestsTo("GET", "/v1/client").last().header("Authorization"), QByteArray("client-token-1"));
        } else {
            // Signing out has to remove the stored record as well, or a restart would bring the
            // rejected client back.
            QVERIFY(!rig.store->blob);
        }
    }

    // A callback completes the pending attempt only with our scheme and host, its state, once,
    // within its lifetime; anything else is dropped.
    void callbackCheck_data()
    {
        QTest::addColumn<QString>("callback"); // "<state>" stands for the attempt's state
        QTest::addColumn<qint64>("later");     // milliseconds before it arrives
        QTest::addColumn<bool>("accepted");
        QTest::addRow("ours") << "app.tunora.Tunora://callback?state=<state>" << qint64(0) << true;
        // URL schemes are compared without regard to case, so a browser or desktop that changes
        // the case must not break the sign-in.
        QTest::addRow("scheme in other case") << "APP.TUNORA.TUNORA://callback?state=<state>" << qint64(0) << true;
        QTest::addRow("other scheme") << "other.app://callback?state=<state>" << qint64(0) << false;
        QTest::addRow("other host") << "app.tunora.Tunora://elsewhere?state=<state>" << qint64(0) << false;
        QTest::addRow("wrong state") << "app.tunora.Tunora://callback?state=guess" << qint64(0) << false;
        QTest::addRow("no state") << "app.tunora.Tunora://callback" << qint64(0) << false;
        // 600'000 ms is exactly 10 minutes, so the limit itself already counts as too late.
        QTest::addRow("after 10 minutes") << "app.tunora.Tunora://callback?state=<state>" << qint64(600'000) << false;
    }

    // A browser sign-in ends without a callback too: when its lifetime passes (the tab closed,
    // no browser opened) or when the user cancels. A browser that cannot start says so with the
    // page's address, and the wait goes on for a callback from a page opened by hand.
    void aBrowserSignInNeverWaitsForEver_data()
    {
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("outcome");
        const QString expired = QStringLiteral("The sign-in in your browser did not finish in time. Please try again.");
        QTest::addRow("the tab closed") << true << "lifetime" << expired;
        // The opener reports failure, yet the attempt stays open and ends through its lifetime,
        // with the same text as for a closed tab.
        QTest::addRow("no browser opened") << false << "lifetime" << expired;
        QTest::addRow("cancelled") << true << "cancel" << "<cancelled>";
        QTest::addRow("no browser, the page opened by hand") << false << "callback" << "complete";
    }

    void aBrowserSignInNeverWaitsForEver()
    {
        QFETCH(bool, browserOpens);
        QFETCH(QString, ending);
        QFETCH(QString, outcome);
        Rig rig;
        rig.browser->fails = !browserOpens;
        rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(clientJson(false), "null")).withHeader("Authorization", "ct"));
        test::waitFor(rig.client->refreshClient());
        rig.server.respond("POST", "/v1/client/sign_ins", FixtureResponse::ok(envelope(oauthSignInJson(), clientJson(false))));
        rig.server.respond("GET", "/v1/client/sign_ins/sia_1", FixtureResponse::ok(envelope(
            R"({"id":"sia_1","status":"complete","created_session_id":"sess_1","first_factor_verification":{"status":"verified"}})")));
        // Connected before the flow starts, because the signal can be sent as soon as the browser
        // refuses.
        QSignalSpy unopened(rig.client.get(), &AuthClient::browserNotOpened);

        // Empty while the flow is waiting, which is how the test sees that it has not ended yet.
        std::optional<QString> ended;
        std::stop_source stop;
        // Runs the sign-in as a separate coroutine and reduces its ending to one string. It
        // captures nothing and writes through the reference, so the optional has to outlive the
        // task.
        const auto flow = [](ClerkClient &client, std::optional<QString> &ended, std::stop_token stop) -> QCoro::Task<> {
            try {
                const TransferResult result = co_await client.authenticateWithRedirect(OAuthProvider::Google, stop);
                ended = std::get<ClerkSignIn>(result).status;
            } catch (const Cancelled &) {
                ended = QStringLiteral("<cancelled>");
            } catch (const UserFacingError &error) {
                ended = error.userFacingText();
            }
        };
        auto running = flow(*rig.client, ended, stop.get_token());
        // The page's address is recorded even when the opener fails, so this wait works for all
        // rows.
        QTRY_COMPARE(rig.browser->opened.size(), 1);
        QCOMPARE(unopened.size(), browserOpens ? 0 : 1);
        if (!browserOpens)
            QCOMPARE(unopened.first().first().toUrl(), rig.browser->opened.first());

        // A second short of the lifetime, it still waits.
        rig.clock.advance(ClerkClient::browserAttemptLifetime - 1s);
        // Lets a timer that fired too early resume the flow, so the check that it is still waiting
        // means something.
        QCoreApplication::processEvents();
        QVERIFY(!ended);
        if (ending == u"lifetime") {
            // Together with the advance above this reaches the lifetime exactly, and the attempt
            // must end at that point, not after it.
            rig.clock.advance(1s);
        } else if (ending == u"cancel") {
            stop.request_stop();
        } else {
            // The address the browser would return to, with the attempt's state in it, was sent in
            // the form of the sign-in request. Taking it from there plays a user who finished the
            // page by hand.
            const QUrlQuery form(QString::fromLatin1(rig.server.requestsTo("POST", "/v1/client/sign_ins").first().body));
            const QUrl redirect(form.queryItemValue("redirect_url", QUrl::FullyDecoded));
            QVERIFY(rig.client->handleCallback(redirect));
        }
        QTRY_COMPARE(ended, std::optional(outcome));
        // Nothing is left waiting: a late callback finds no attempt.
        QVERIFY(!rig.client->handleCallback(QUrl("app.tunora.Tunora://callback?state=x")));
    }

    void callbackCheck()
    {
        QFETCH(QString, callback);
        QFETCH(qint64, later);
        QFETCH(bool, accepted);
        Rig rig;
        rig.server.respond("GET", "/v1/client", FixtureResponse::ok(envelope(clientJson(false), "null")).withHeader("Authorization", "ct"));
        test::waitFor(rig.client->refreshClient());
        rig.server.respond("POST", "/v1/client/sign_ins", FixtureResponse::ok(envelope(oauthSignInJson(), clientJson(false))));
        rig.server.respond("GET", "/v1/client/sign_ins/sia_1", FixtureResponse::ok(envelope(
            R"({"id":"sia_1","status":"complete","created_session_id":"sess_1","first_factor_verification":{"status":"verified"}})")));

        std::optional<QString> outcome;
        const auto flow = [](ClerkClient &client, std::optional<QString> &outcome) -> QCoro::Task<> {
            try {
                const TransferResult result = co_await client.authenticateWithRedirect(OAuthProvider::Google);
                outcome = std::get<ClerkSignIn>(result).status;
            } catch (const Cancelled &) {
                outcome = QStringLiteral("<cancelled>");
            } catch (const UserFacingError &error) {
                outcome = error.userFacingText();
            }
        };
        auto first = flow(*rig.client, outcome);
        QTRY_COMPARE(rig.browser->opened.size(), 1);
        // The browser must be sent to the address from the service's answer, unchanged.
        QCOMPARE(rig.browser->opened.first(), QUrl("http://127.0.0.1:9/oauth/google/authorize?x=1"));
        // The redirect sent to the service carries the attempt's state.
        const QUrlQuery form(QString::fromLatin1(rig.server.requestsTo("POST", "/v1/client/sign_ins").first().body));
        const QUrl redirect(form.queryItemValue("redirect_url", QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), QStringLiteral("callback"));
        const QString state = QUrlQuery(redirect).queryItemValue("state");
        // The state is what ties a callback to this attempt, so it has to be long enough that it
        // cannot be guessed.
        QVERIFY(state.size() >= 40);

        rig.now += later;
        // A template without the placeholder passes through unchanged, which is how the
        // wrong-state and no-state rows keep their text. The copy is needed because replace()
        // changes the string in place.
        const QUrl url(QString(callback).replace("<state>", state));
        QCOMPARE(rig.client->handleCallback(url), accepted);
        if (accepted) {
            QTRY_COMPARE(outcome, QStringLiteral("complete"));
            QVERIFY(rig.client->isSignedIn());
            // Once: the same callback again finds nothing pending.
            QVERIFY(!rig.client->handleCallback(url));
        } else {
            QCoreApplication::processEvents();
            // A callback with the wrong address or state must leave the attempt waiting for the
            // right one. A late one may end it, so only the rows without a delay insist on that.
            QVERIFY(!outcome || later > 0);
            // A dropped callback must not cause a look at the sign-in, or a stray URL could drive
            // requests.
            QCOMPARE(rig.server.requestsTo("GET", "/v1/client/sign_ins/sia_1").size(), 0);
        }
        if (!outcome) {
            // A newer attempt ends the older one as cancelled.
            std::optional<QString> newerOutcome;
            // Both flows share the client but write to separate optionals, so the older one's
            // cancel can be told from the newer one's ending.
            auto newer = flow(*rig.client, newerOutcome);
            QTRY_COMPARE(outcome, QStringLiteral("<cancelled>"));
            QTRY_COMPARE(rig.browser->opened.size(), 2);
            // A client that goes away ends its waiting attempt too.
            rig.client.reset();
            // The flow holds only a reference to the client, now destroyed, and does not use it
            // after its await; it just records the cancel.
            QTRY_COMPARE(newerOutcome, QStringLiteral("<cancelled>"));
        }
    }

    // The web check's callback passes like a sign-in's: our scheme and host, this check's state,
    // once, while it waits; a page that cannot open, or a Cancel, leaves nothing to complete.
    void verificationCallbackCheck_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("callback"); // "<state>" stands for the check's state; "<cancel>" stops the wait
        QTest::addColumn<QString>("outcome");
        QTest::addRow("ours") << "https://check.example.org/v?attempt=1" << true << "app.tunora.Tunora://callback?state=<state>&x=1"
                              << "app.tunora.Tunora://callback?state=<state>&x=1";
        QTest::addRow("loopback http page") << "http://127.0.0.1:9/verify/check?attempt=1" << true
                                            << "app.tunora.Tunora://callback?state=<state>" << "app.tunora.Tunora://callback?state=<state>";
        // Plain http is accepted for the loopback address in the row above but not for another
        // host. The opener would agree here, so it is the client that must refuse.
        QTest::addRow("plain http elsewhere never opens") << "http://check.example.org/v" << true << QString() << "<not started>";
        // The callback carries the right state, yet it must be dropped, because a check whose page
        // did not open is no longer pending.
        QTest::addRow("the browser refuses") << "https://check.example.org/v" << false << "app.tunora.Tunora://callback?state=<state>"
                                             << "<not started>";
        QTest::addRow("wrong state, then Cancel") << "https://check.example.org/v" << true << "app.tunora.Tunora://callback?state=guess"
                                                  << "<cancelled>";
        QTest::addRow("other host, then Cancel") << "https://check.example.org/v" << true << "app.tunora.Tunora://elsewhere?state=<state>"
                                                 << "<cancelled>";
    }

    void verificationCallbackCheck()
    {
        QFETCH(QString, page);
        QFETCH(bool, opens);
        QFETCH(QString, callback);
        QFETCH(QString, outcome);
        Rig rig;
        // Records the address before refusing, so the test can still read the state from it and
        // try a callback that would otherwise match.
        struct RefusingOpener final : UrlOpener {
            bool open(const QUrl &url) override
            {
                opened.append(url);
                return false;
            }
            QList<QUrl> opened;
        };
        auto refusing = std::make_shared<RefusingOpener>();
        // Replaces the Rig's client with one that uses the refusing opener. It needs neither a
        // store nor a session, since the web check is made without signing in.
        if (!opens) {
            ClerkClient::Services services;
            services.http = std::make_shared<URLSessionHTTPClient>();
            services.browser = refusing;
            rig.client = std::make_unique<ClerkClient>(ClerkClient::publishableKeyForHost(rig.server.baseUrl().authority()),
                                                       applicationId, std::move(services));
            test::waitFor(rig.client->restore());
        }
        std::optional<QString> result;
        std::stop_source stop;
        // Called at once, so the closure is gone while the coroutine still waits. The page and the
        // stop token are copied into the coroutine, and the client and result are references to
        // things that outlive it.
        auto check = [](ClerkClient &client, QUrl page, std::stop_token stop, std::optional<QString> &result) -> QCoro::Task<> {
            try {
                const QUrl url = co_await client.openVerificationPage(page, stop);
                result = url.toString();
            } catch (const WebVerificationNotStarted &) {
                result = QStringLiteral("<not started>");
            } catch (const Cancelled &) {
                result = QStringLiteral("<cancelled>");
            }
        }(*rig.client, QUrl(page), stop.get_token(), result);
        QCoreApplication::processEvents();
        const QList<QUrl> opened = opens ? rig.browser->opened : refusing->opened;
        QString state;
        // Nothing was opened in the plain http row, so there is no redirect to read and the state
        // stays empty.
        if (!opened.isEmpty()) {
            // The return address is nested, percent-encoded, in the page's own query, so it must
            // be decoded fully before it can be parsed as a URL.
            const QUrl redirect(QUrlQuery(opened.first()).queryItemValue("redirect_url", QUrl::FullyDecoded));
            QCOMPARE(redirect.host(), QStringLiteral("callback"));
            state = QUrlQuery(redirect).queryItemValue("state");
            QVERIFY(state.size() >= 40);
        }
        if (!callback.isEmpty()) {
            const QUrl url(QString(callback).replace("<state>", state));
            // Expected outcomes are either a callback URL, which starts with "app.", or a marker
            // starting with "<", so the first letter tells whether the callback should be taken.
            const bool accepted = outcome.startsWith(u'a');
            QCOMPARE(rig.client->handleCallback(url), accepted);
            if (accepted)
                QVERIFY(!rig.client->handleCallback(url));
        }
        // A wrong callback must not end the check: the result is still empty after the events have
        // run, and only the stop request finishes it.
        if (outcome == QLatin1String("<cancelled>")) {
            QCoreApplication::processEvents();
            QVERIFY(!result);
            stop.request_stop();
            // After Cancel the check's own callback finds nobody waiting.
            QTRY_VERIFY(result);
            QVERIFY(!rig.client->handleCallback(QUrl("app.tunora.Tunora://callback?state=" + state)));
        }
        const QString expected = QString(outcome).replace("<state>", state);
        // QUrl writes the scheme in lower case, so app.tunora.Tunora comes back as
        // app.tunora.tunora. Passing the expected URL through QUrl gives both sides the same form;
        // markers are compared as they are.
        QTRY_COMPARE(result.value_or(QString()), expected.startsWith(u'<') ? expected : QUrl(expected).toString());
    }

private:
    // Optional because it is filled in initTestCase, not on construction. Holding it in the object
    // keeps the trust in place for all tests.
    std::optional<ScopedEnvironmentVariable> m_trust;
};

// Supplies main() with a QCoreApplication, whose event loop the network and the coroutines need,
// but no display. The moc file is included after it because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_GUILESS_MAIN(TestClerkClient)
#include "tst_clerkclient.moc"

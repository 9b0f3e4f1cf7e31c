/*
 * Tests the devserver's /orvo routes on two levels: raw requests through call(), judged by status
 * and JSON, and the client classes for sign-in, session, data and backend, whose failures
 * errorOf() turns into text. Most tests share one server, started in initTestCase(), which also
 * points the process's own project at it; tests that need other server options start a server of
 * their own. Clock moves and changed accounts carry over from test to test: clientEndToEnd()
 * deletes Ada's account, so later tests sign in to the shared server as others. The session bus
 * address decides whether the keyring tests run or withoutSecretService() does.
 */
#include "BackendClient.h"
#include "DevServerProcess.h"
#include "ManualClock.h"
#include "OrvoBackendError.h"
#include "OrvoData.h"
#include "OrvoSession.h"
#include "SecretItem.h"
#include "TestHome.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// The one password of the seeded accounts used here, as the QString that the client and
// signInBody() take.
const QString demoPassword = QString::fromLatin1(DevServerProcess::demoPassword);

// What the raw tests look at: the status and the parsed body, an object or an array.
struct Answer {
    int status = 0;
    QJsonValue body;
};

// One raw request to the devserver, answered whatever its status.
Answer call(const DevServerProcess &server, const QByteArray &method, const QString &path, const QByteArray &body = {},
            const QByteArray &contentType = "application/json", const QByteArray &token = {})
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(server.origin().toString() + path);
    // POST and PATCH get a body and a content type even when the body is empty; GET and DELETE get
    // them just when there is something to send.
    if (!body.isEmpty() || method == "POST" || method == "PATCH") {
        request.body = body;
        request.setHeader("Content-Type", contentType);
    }
    if (!token.isEmpty())
        request.setHeader("Authorization", "Bearer " + token);
    URLSessionHTTPClient http;
    const HttpResult result = test::waitFor(http.send(request));
    const QJsonDocument document = QJsonDocument::fromJson(result.body);
    // A body that is empty or not JSON gives a null document, whose object() is empty. It thus
    // looks the same as {}, so a test that cares must check the status as well.
    return {result.response.statusCode, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())};
}

// Serves sign-up too, as both routes take the same two fields.
QByteArray signInBody(const QString &email, const QString &password)
{
    return QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

// Runs the call and gives the message a user would read, or "no error" when nothing was thrown, so
// that a missing failure shows up in the comparison. Other kinds of exception pass through and
// fail the test. The waiting must happen inside the call passed in, or the exception would be
// thrown outside the try.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    }
    return QStringLiteral("no error");
}

struct Note {
    QString id;
    QString body;
    static Note fromJson(const StrictJsonReader &json) { return {json.required<QString>("id"), json.required<QString>("body")}; }
};

// Carries the text alone: the table refuses a row that names user_id, and the id comes back with
// the inserted row.
struct NewNote {
    QString body;
    void writeJson(StrictJsonWriter &json) const { json.field("body", body); }
};

struct Whoami {
    QString id;
    static Whoami fromJson(const StrictJsonReader &json) { return {json.required<QString>("id")}; }
};

QList<Note> notes(const QByteArray &body)
{
    return StrictJsonReader::read<QList<Note>>(body);
}

// Every message logged while it stands.
struct MessageLog {
    // Static because Qt takes a plain function as message handler, which cannot reach an instance.
    // So one log may stand at a time: a second would store this same handler as previous, and it
    // would then call itself without end.
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
    MessageLog()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            lines.append(text);
            // Passed on, so that the messages still reach the test's output.
            previous(type, context, text);
        });
    }
    // In the destructor, so that the former handler comes back even when a failed check leaves the
    // test early.
    ~MessageLog() { qInstallMessageHandler(previous); }
};

} // namespace

// The backend platform under /orvo: its routes' refusals, and the client against it end to end.
class TestOrvoPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The order counts: first the home directory, then the server, then the variables, whose
        // values come from the running server.
        useAsHome(m_home);
        m_server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("3600")});
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
        // The process's own project (OrvoProject::current(), resolved on first use) is this server.
        const OrvoProject project = m_server.orvoProject();
        // These must be set before anything asks for OrvoProject::current(), which keeps what it
        // finds the first time. sharedSession() checks that it took them.
        qputenv("ORVO_PROJECT_API_URL", project.projectAPIURL.toString().toUtf8());
        qputenv("ORVO_AUTH_BASE_URL", project.authBaseURL.toString().toUtf8());
        qputenv("ORVO_STORAGE_BASE_URL", project.storageBaseURL.toString().toUtf8());
        // The data API's address is optional; without one the variable is set to an empty value.
        qputenv("ORVO_DATA_API_URL", project.dataAPIURL.value_or(QUrl()).toString().toUtf8());
    }

    // The current session of a token: its id while signed in, refused once signed out.
    void currentSession()
    {
        const OrvoProject project = m_server.orvoProject();
        const OrvoAuth auth(OrvoURLSession::shared(), project);
        const OrvoAuthResponse signedIn = test::waitFor(auth.signIn("kalisa@tunora.test", demoPassword));
        const OrvoAuthSession current = test::waitFor(auth.currentSession(signedIn.accessToken));
        // Needed before the comparison below, where two missing ids would count as equal.
        QVERIFY(current.id.has_value());
        QCOMPARE(current.id, signedIn.session.value_or(OrvoAuthSession{}).id);
        QCOMPARE(errorOf([&] { test::waitFor(auth.currentSession(QStringLiteral("not-a-token"))); }),
                 QStringLiteral("Backend request failed with status 401: Invalid or expired token"));
        // The access token has not run out at this point. That it is refused afterwards shows the
        // server looks up the session and does not go by the token's lifetime alone.
        test::waitFor(auth.signOut(signedIn.accessToken, signedIn.refreshToken));
        QCOMPARE(errorOf([&] { test::waitFor(auth.currentSession(signedIn.accessToken)); }),
                 QStringLiteral("Backend request failed with status 401: Invalid or expired token"));
    }

    // One row for each refused request. refusals() sends them all without a bearer token, so a row
    // that expects something other than 401 is refused for its own reason.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");

        const QString signIn = QStringLiteral("/orvo/auth/sign-in/email");
        const QString signUp = QStringLiteral("/orvo/auth/sign-up/email");
        const QByteArray json = "application/json";
        QTest::addRow("malformed JSON") << QByteArray("POST") << signUp << QByteArray("{\"email\":") << json << 400;
        QTest::addRow("missing password") << QByteArray("POST") << signUp << QByteArray(R"({"email":"a@b.c"})") << json << 400;
        QTest::addRow("no @") << QByteArray("POST") << signUp << signInBody("ab.c", "long-enough") << json << 400;
        // 250 letters and the five characters of @b.cd make 255, one over the limit.
        QTest::addRow("address over 254") << QByteArray("POST") << signUp
                                          << signInBody(QString(250, 'a') + "@b.cd", "long-enough") << json << 400;
        // Seven characters, one too few; the row below has 129, one too many.
        QTest::addRow("password under 8") << QByteArray("POST") << signUp << signInBody("a@b.c", "1234567") << json << 400;
        QTest::addRow("password over 128") << QByteArray("POST") << signUp << signInBody("a@b.c", QString(129, 'p')) << json << 400;
        // The body is well formed, and an unknown account would give 401, so 415 shows that the
        // content type is judged before the credentials.
        QTest::addRow("not JSON") << QByteArray("POST") << signIn << signInBody("a@b.c", "long-enough")
                                  << QByteArray("text/plain") << 415;
        // The password is long enough, so what is refused is the address. This row needs Ada's
        // account and therefore has to run before clientEndToEnd() deletes it.
        QTest::addRow("address taken") << QByteArray("POST") << signUp << signInBody("ada@tunora.test", "long-enough") << json << 409;
        QTest::addRow("unknown refresh token") << QByteArray("POST") << "/orvo/auth/refresh"
                                               << QByteArray(R"({"refreshToken":"nope"})") << json << 401;
        QTest::addRow("session without bearer") << QByteArray("GET") << "/orvo/auth/session" << QByteArray() << json << 401;
        QTest::addRow("notes without bearer") << QByteArray("GET") << "/orvo/data/rest/v1/notes" << QByteArray() << json << 401;
        QTest::addRow("whoami without bearer") << QByteArray("GET") << "/orvo/v1/whoami" << QByteArray() << json << 401;
        QTest::addRow("no one-time codes") << QByteArray("POST") << "/orvo/auth/email-otp/request"
                                           << QByteArray(R"({"email":"a@b.c"})") << json << 404;
        QTest::addRow("no OAuth") << QByteArray("POST") << "/orvo/auth/oauth/redeem" << QByteArray("{}") << json << 404;
        QTest::addRow("echo not JSON type") << QByteArray("POST") << "/orvo/v1/echo" << QByteArray("{}")
                                            << QByteArray("text/plain") << 415;
        QTest::addRow("echo bad JSON") << QByteArray("POST") << "/orvo/v1/echo" << QByteArray("{") << json << 400;
        // A valid JSON string of 66,562 bytes with its quotes, above the 65,536 allowed, so that
        // size is the one reason to refuse it.
        QTest::addRow("echo over 64 KiB") << QByteArray("POST") << "/orvo/v1/echo"
                                          << QByteArray("\"" + QByteArray(65 * 1024, 'a') + "\"") << json << 413;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // QTEST fetches the status column by itself, which is why it is not fetched above.
        QTEST(call(m_server, method, path, body, contentType).status, "status");
    }

    // An unknown address and a wrong password must get the same status and the same body; any
    // difference would tell a stranger which addresses have accounts.
    void signInRefusalsAreAlike()
    {
        const Answer unknown = call(m_server, "POST", "/orvo/auth/sign-in/email", signInBody("nobody@tunora.test", "long-enough"));
        const Answer wrong = call(m_server, "POST", "/orvo/auth/sign-in/email", signInBody("ada@tunora.test", "long-enough"));
        QCOMPARE(unknown.status, 401);
        QCOMPARE(wrong.status, 401);
        QCOMPARE(unknown.body, wrong.body);
    }

    // dataRefusals() sends these signed in, so the answers are about the request and not about who
    // asks.
    void dataRefusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("unknown column") << QByteArray("GET") << "/orvo/data/rest/v1/notes?secret=eq.1" << QByteArray() << 400;
        QTest::addRow("bad filter") << QByteArray("GET") << "/orvo/data/rest/v1/notes?id=zz.1" << QByteArray() << 400;
        QTest::addRow("limit over 1000") << QByteArray("GET") << "/orvo/data/rest/v1/notes?limit=1001" << QByteArray() << 400;
        // Without a filter an update or a deletion would reach every row the user has, so the
        // server asks for one.
        QTest::addRow("update without filter") << QByteArray("PATCH") << "/orvo/data/rest/v1/notes" << QByteArray(R"({"body":"x"})") << 400;
        QTest::addRow("delete without filter") << QByteArray("DELETE") << "/orvo/data/rest/v1/notes" << QByteArray() << 400;
        QTest::addRow("other table") << QByteArray("GET") << "/orvo/data/rest/v1/songs" << QByteArray() << 404;
        QTest::addRow("note too long") << QByteArray("POST") << "/orvo/data/rest/v1/notes"
                                       << QByteArray("{\"body\":\"" + QByteArray(4001, 'n') + "\"}") << 400;
        // The owner of a note is not the client's to choose: a body that names user_id is refused,
        // although its text is fine.
        QTest::addRow("other column written") << QByteArray("POST") << "/orvo/data/rest/v1/notes"
                                              << QByteArray(R"({"body":"x","user_id":"user_ada"})") << 400;
    }

    void dataRefusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, pathAndQuery);
        QFETCH(QByteArray, body);
        const Answer signedIn = call(m_server, "POST", "/orvo/auth/sign-in/email", signInBody("kalisa@tunora.test", demoPassword));
        // Stops here if the sign-in itself fails; otherwise an empty token would bring a 401 that
        // looks like an answer about the data.
        QCOMPARE(signedIn.status, 200);
        const QByteArray token = signedIn.body["access_token"].toString().toUtf8();
        QTEST(call(m_server, method, pathAndQuery, body, "application/json", token).status, "status");
    }

    void refreshTokenRotation()
    {
        const Answer signedIn = call(m_server, "POST", "/orvo/auth/sign-in/email", signInBody("listener@tunora.test", demoPassword));
        // The answers spell the field refresh_token, the request refreshToken.
        const QByteArray refresh = QJsonDocument(QJsonObject{{"refreshToken", signedIn.body["refresh_token"]}}).toJson();
        const Answer first = call(m_server, "POST", "/orvo/auth/refresh", refresh);
        QCOMPARE(first.status, 200);
        // Each refresh gives a new refresh token, and the one sent is used up.
        QVERIFY(first.body["refresh_token"] != signedIn.body["refresh_token"]);
        // Sent again at once (as Qt re-sends a POST on a closed kept-alive connection): the same pair.
        const Answer again = call(m_server, "POST", "/orvo/auth/refresh", refresh);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, first.body);
        // Later, a reused token ends the session: its newer tokens stop working too.
        QVERIFY(m_server.advanceClock(11s));
        QCOMPARE(call(m_server, "POST", "/orvo/auth/refresh", refresh).status, 401);
        const QByteArray newer = QJsonDocument(QJsonObject{{"refreshToken", first.body["refresh_token"]}}).toJson();
        // This token was never used before, so its refusal shows that the whole session ended and
        // not just the reused token.
        QCOMPARE(call(m_server, "POST", "/orvo/auth/refresh", newer).status, 401);
    }

    void clientEndToEnd()
    {
        // Stands from the start, so that the check for secrets at the end covers what was logged
        // throughout the test.
        MessageLog log;
        const OrvoProject project = m_server.orvoProject();
        const OrvoURLSession transport = OrvoURLSession::shared();
        ManualClock sinceBoot;
        // The wall clock is the real time plus what the manual clock was moved, so one advance()
        // moves both clocks the session is given. The lambda holds sinceBoot by reference, so
        // sinceBoot has to outlive the sessions.
        const auto wallClock = [&sinceBoot] { return OrvoSession::systemWallClock() + sinceBoot.now().count(); };
        // Kept at hand to see at the end that signing out empties it.
        auto store = std::make_shared<OrvoMemorySessionStore>();
        auto session = test::waitFor(OrvoSession::create(OrvoAuth(transport, project), store, wallClock, &sinceBoot));
        const QString password = QStringLiteral("a new long password");
        const OrvoAuthResponse signedUp = test::waitFor(session->signUp(QStringLiteral("notes@tunora.test"), password));
        QVERIFY(session->isSignedIn());
        // Compares the status and the first letter of the server's message: 41 characters, so the
        // rest of the wording is free to change.
        QCOMPARE(errorOf([&] { test::waitFor(session->signUp(QStringLiteral("notes@tunora.test"), password)); }).left(41),
                 QStringLiteral("Backend request failed with status 409: A"));

        const OrvoData data(transport, project);
        const QString firstToken = test::waitFor(session->validAccessToken());
        const QList<Note> inserted = notes(test::waitFor(data.insert("notes", NewNote{"first"}, firstToken)));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0].body, QStringLiteral("first"));

        // The token runs out on both clocks: one refresh, then the notes go on with the new token.
        sinceBoot.advance(900s);
        // Both sides have to move together. With the session's clock alone it would refresh a
        // token the server still takes; with the server's alone it would hand out one that is
        // already refused.
        QVERIFY(m_server.advanceClock(900s));
        const QString secondToken = test::waitFor(session->validAccessToken());
        QVERIFY(secondToken != firstToken);
        // Asking again gives the same token, so the new one is kept and not refreshed at each
        // call.
        QCOMPARE(test::waitFor(session->validAccessToken()), secondToken);
        QCOMPARE(errorOf([&] { test::waitFor(data.select("notes", {}, firstToken)); }).left(43),
                 QStringLiteral("Backend request failed with status 401: Inv"));
        // A filter for this one row, in the form column and eq. followed by the value. The server
        // refuses an update or a deletion without one.
        const OrvoQueryItems byId{{"id", "eq." + inserted[0].id}};
        const QList<Note> updated = notes(test::waitFor(data.update("notes", byId, NewNote{"second"}, secondToken)));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated[0].body, QStringLiteral("second"));
        QCOMPARE(notes(test::waitFor(data.select("notes", {{"select", "id,body"}}, secondToken))).size(), 1);

        // Another user sees none of these rows, and the other way round.
        auto other = test::waitFor(
            OrvoSession::create(OrvoAuth(transport, project), std::make_shared<OrvoMemorySessionStore>(), wallClock, &sinceBoot));
        test::waitFor(other->signIn(QStringLiteral("ada@tunora.test"), demoPassword));
        const QString otherToken = test::waitFor(other->validAccessToken());
        QCOMPARE(notes(test::waitFor(data.select("notes", {}, otherToken))).size(), 0);
        test::waitFor(data.insert("notes", NewNote{"ada's"}, otherToken));
        // A deletion asks for no rows back.
        QCOMPARE(test::waitFor(data.deleteRows("notes", {{"id", "eq." + inserted[0].id}}, otherToken)), QByteArray());
        QCOMPARE(notes(test::waitFor(data.select("notes", {}, secondToken))).size(), 1);
        test::waitFor(data.deleteRows("notes", byId, secondToken));
        QCOMPARE(notes(test::waitFor(data.select("notes", {}, secondToken))).size(), 0);
        // The owner's deletion took the owner's row and left Ada's alone.
        QCOMPARE(notes(test::waitFor(data.select("notes", {}, otherToken))).size(), 1);

        // The project's own API.
        const BackendClient backend(transport, project);
        // The path has slashes at both ends here and none at the start below; both ways of writing
        // it must reach the route.
        QCOMPARE(test::waitFor(backend.get<Whoami>("/v1/whoami/", {}, secondToken)).id, signedUp.user.id);
        QCOMPARE(test::waitFor(backend.send("v1/echo", "POST", {}, QByteArray(R"({"a":[1,2]})"), secondToken)),
                 QByteArray(R"({"a":[1,2]})"));

        // Signed out: the old token is refused, the session holds nothing.
        test::waitFor(session->signOut());
        QVERIFY(!session->isSignedIn());
        // Signing out must empty the store too, or the next start would restore a session that the
        // server has ended.
        QCOMPARE(store->record, std::nullopt);
        QCOMPARE(errorOf([&] { test::waitFor(data.select("notes", {}, secondToken)); }).left(43),
                 QStringLiteral("Backend request failed with status 401: Inv"));

        // Deletion asks for the password, then the account is gone.
        QCOMPARE(errorOf([&] { test::waitFor(other->deleteAccount(QStringLiteral("not the password"))); }),
                 QStringLiteral("Backend request failed with status 403: The password is wrong"));
        // A refused deletion must leave the session as it was, so that the user can try again with
        // the right password.
        QVERIFY(other->isSignedIn());
        test::waitFor(other->deleteAccount(demoPassword));
        QVERIFY(!other->isSignedIn());
        // The right password no longer helps, as the account is gone. It stays gone on the shared
        // server for the tests that follow.
        QCOMPARE(call(m_server, "POST", "/orvo/auth/sign-in/email", signInBody("ada@tunora.test", demoPassword)).status, 401);

        for (const QString &line : std::as_const(MessageLog::lines)) {
            // Neither a token nor a password may appear in anything logged, whoever logged it.
            for (const QString &secret : {firstToken, secondToken, otherToken, password, demoPassword})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void jwkLagIsWaitedOut()
    {
        DevServerProcess lagging;
        // With this option a new token is at first refused with "jwk not found", which OrvoData
        // has to wait out by trying again.
        lagging.setArguments({QStringLiteral("--orvo-jwk-lag"), QStringLiteral("2")});
        QVERIFY2(lagging.start(), qPrintable(lagging.errorString()));
        const OrvoProject project = lagging.orvoProject();
        const auto response = test::waitFor(OrvoAuth(OrvoURLSession::shared(), project).signIn("kalisa@tunora.test", demoPassword));
        const OrvoData data(OrvoURLSession::shared(), project);
        QCOMPARE(test::waitFor(data.select("notes", {}, response.accessToken)), QByteArray("[]"));
        // Without the retry the first refusals show.
        const BackendClient plain(OrvoURLSession::shared(), project);
        // A fresh sign-in, because the first token has been accepted by now. BackendClient does
        // not try again, so the refusal reaches the caller, which also proves that the lag above
        // was real.
        const auto second = test::waitFor(OrvoAuth(OrvoURLSession::shared(), project).signIn("kalisa@tunora.test", demoPassword));
        QCOMPARE(errorOf([&] { test::waitFor(plain.send("data/rest/v1/notes", "GET", {}, std::nullopt, second.accessToken)); }),
                 QStringLiteral("Backend request failed with status 400: jwk not found"));
    }

    void pausedProject()
    {
        DevServerProcess paused;
        paused.setArguments({QStringLiteral("--orvo-paused")});
        QVERIFY2(paused.start(), qPrintable(paused.errorString()));
        try {
            test::waitFor(OrvoAuth(OrvoURLSession::shared(), paused.orvoProject()).signIn("ada@tunora.test", demoPassword));
            QFAIL("a paused project signs nobody in");
        } catch (const OrvoBackendError &error) {
            QCOMPARE(error.kind(), OrvoBackendError::Kind::servicePaused);
            // paused() is read only after the kind has matched, as a failed QCOMPARE leaves the
            // function.
            QCOMPARE(error.paused()->statusCode, 423);
            QCOMPARE(error.paused()->retryable, false);
        }
    }

    void restartSignedIn()
    {
        // An address with this word in it marks a run without a secret service.
        // withoutSecretService() tests the same word the other way round, so on any bus one side
        // is skipped.
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
            QSKIP("needs a session bus for the secret service");
        // Waits here are bounded only by the program's own time limit: on a loaded machine the
        // keyring's start and writes have taken longer than any bound a test could guess.
        QVERIFY(startTestKeyring());

        // Four minutes, in milliseconds. The QTRY macros go on as soon as their condition holds,
        // so the large bound costs nothing when the keyring is quick.
        constexpr int keyringBound = 240'000;
        const OrvoProject project = m_server.orvoProject();
        const QString account = OrvoSessionScope::accountKey(project);
        // Outlives the block below, whose end destroys session and store and so stands for the
        // program being closed.
        QString refreshToken;
        {
            auto store = std::make_shared<OrvoKeychainSessionStore>(account);
            auto session = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), project), store));
            test::waitFor(session->signIn("listener@tunora.test", demoPassword));
            refreshToken = *session->refreshToken();
        }
        // The write lands after the store is gone; a new store reads it once it has.
        QTRY_VERIFY_WITH_TIMEOUT(test::waitFor(OrvoKeychainSessionStore(account).load()).has_value(), keyringBound);
        // Starts from a new store, so all that this session knows must have come from the
        // keychain.
        auto restored = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), project),
                                                          std::make_shared<OrvoKeychainSessionStore>(account)));
        QVERIFY(restored->isSignedIn());
        QCOMPARE(restored->refreshToken(), std::optional(refreshToken));
        QVERIFY(!test::waitFor(restored->validAccessToken()).isEmpty());
        test::waitFor(restored->signOut());
        // Waits until the item is really gone, as sharedSession() uses the same account and must
        // not find this session there.
        QTRY_VERIFY_WITH_TIMEOUT(!test::waitFor(OrvoKeychainSessionStore(account).load()).has_value(), keyringBound);
    }

    // The keychain item: a second save replaces the first; an item that is not a record reads as
    // none, so the session starts signed out instead of failing.
    void keychainItemReplacedAndCorrupt()
    {
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
            QSKIP("needs a session bus for the secret service");
        QVERIFY(startTestKeyring());
        constexpr int keyringBound = 240'000;
        // An account of its own, so that the project's stored session is not touched.
        const QString account = QStringLiteral("orvo.session.v1.keychain-test");
        const QJsonObject first{{"accessToken", "a1"}, {"refreshToken", "r1"}, {"expiresAt", 100.5}};
        // Lacks two of the first record's fields, so a save that merged the records instead of
        // replacing the old one would show.
        const QJsonObject second{{"accessToken", "a2"}};
        {
            OrvoKeychainSessionStore store(account);
            store.save(first);
            // Follows at once, without waiting for the first save to land: the later record must
            // win all the same, even with the store destroyed right after.
            store.save(second);
        }
        QTRY_COMPARE_WITH_TIMEOUT(test::waitFor(OrvoKeychainSessionStore(account).load()), std::optional(second), keyringBound);
        {
            // Reaches the store's item directly, by the same service and account, to put in
            // contents the store itself would not write.
            SecretItem raw(QString::fromLatin1(OrvoKeychainSessionStore::service), account, QStringLiteral("nothing."));
            raw.write("not a record");
            // Waits for the write to be readable before load() is tried; otherwise load() could
            // still meet the former record.
            QTRY_COMPARE_WITH_TIMEOUT(test::waitFor(raw.read()), std::optional(QByteArray("not a record")), keyringBound);
            QCOMPARE(test::waitFor(OrvoKeychainSessionStore(account).load()), std::nullopt);
            // Valid JSON this time, but an array and not an object, so parsing alone does not make
            // it a record.
            raw.write("[1,2]");
            QTRY_COMPARE_WITH_TIMEOUT(test::waitFor(raw.read()), std::optional(QByteArray("[1,2]")), keyringBound);
            QCOMPARE(test::waitFor(OrvoKeychainSessionStore(account).load()), std::nullopt);
        }
        // The array is still in the keychain here, so this is a start with a damaged item.
        auto session = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), m_server.orvoProject()),
                                                         std::make_shared<OrvoKeychainSessionStore>(account)));
        QVERIFY(!session->isSignedIn());
        // Leaves no item behind for a later test on the same keyring.
        OrvoKeychainSessionStore(account).clear();
        QTRY_COMPARE_WITH_TIMEOUT(test::waitFor(OrvoKeychainSessionStore(account).load()), std::nullopt, keyringBound);
    }

    // The configured project's session: one for all callers, even those that asked together, kept
    // in the keychain under the project's account.
    void sharedSession()
    {
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
            QSKIP("needs a session bus for the secret service");
        QVERIFY(startTestKeyring());
        QCOMPARE(OrvoProject::current(), m_server.orvoProject());
        // Both calls are made before either is waited for, so the second must join the session
        // being made instead of making its own.
        auto firstCall = OrvoSession::shared();
        auto secondCall = OrvoSession::shared();
        const std::shared_ptr<OrvoSession> first = test::waitFor(std::move(firstCall));
        const std::shared_ptr<OrvoSession> second = test::waitFor(std::move(secondCall));
        QVERIFY(first);
        QCOMPARE(first.get(), second.get());
        // Later callers too.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(test::waitFor(OrvoSession::shared()).get(), first.get());
        test::waitFor(first->signIn("listener@tunora.test", demoPassword));
        const QString account = OrvoSessionScope::accountKey();
        // Without an argument the key is that of the current project, which has to be the account
        // the shared session writes to.
        QCOMPARE(account, OrvoSessionScope::accountKey(m_server.orvoProject()));
        // A missing item is read as an empty object, whose token does not match, so the check
        // simply repeats until the write has landed.
        QTRY_VERIFY_WITH_TIMEOUT(test::waitFor(OrvoKeychainSessionStore(account).load()).value_or(QJsonObject())
                                         .value(QStringLiteral("refreshToken")).toString() == first->refreshToken(),
                                 240'000);
        // The shared session and its keychain item would outlast this test, so it is left signed
        // out.
        test::waitFor(first->signOut());
        QTRY_VERIFY_WITH_TIMEOUT(!test::waitFor(OrvoKeychainSessionStore(account).load()).has_value(), 240'000);
    }

    void withoutSecretService()
    {
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
            QSKIP("runs on a bus without a secret service");
        // Expects the warning and keeps it out of the output; Qt Test also fails the function if
        // the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No secret service")));
        const OrvoProject project = m_server.orvoProject();
        const QString account = OrvoSessionScope::accountKey(project);
        auto session = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), project),
                                                         std::make_shared<OrvoKeychainSessionStore>(account)));
        // Signing in must work although the session cannot be stored: it then lives in memory
        // alone.
        test::waitFor(session->signIn("listener@tunora.test", demoPassword));
        QVERIFY(!test::waitFor(session->validAccessToken()).isEmpty());
        auto restarted = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession::shared(), project),
                                                           std::make_shared<OrvoKeychainSessionStore>(account)));
        // The price of that: after a restart nothing can be restored, and the user is signed out
        // without an error.
        QVERIFY(!restarted->isSignedIn());
    }

private:
    // Declared before the server, so it is destroyed after it: the directory is still there while
    // the server goes down.
    QTemporaryDir m_home;
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestOrvoPlatform)
#include "tst_orvo_platform.moc"

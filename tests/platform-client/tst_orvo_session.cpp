/*
 * Checks how a session hands out, refreshes, persists and drops its tokens, by driving a real
 * OrvoSession over scripted HTTP answers, an in-memory store and two clocks the test moves. Each
 * test builds one or more Rigs, queues answers in the order the requests will go out, runs calls
 * through outcomeOf, and compares the resulting text, the requests recorded and the stored record.
 * For races, the transport is set to hold its answers: calls are started, the state is changed
 * while they wait, and release() then lets the answers arrive. Holding has to be switched before
 * the request it is meant for goes out.
 */
#include "BackendClient.h"
#include "ManualClock.h"
#include "OrvoBackendError.h"
#include "OrvoSession.h"
#include "ScriptedHttp.h"
#include "WaitFor.h"

#include <QJsonDocument>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// The wall clock of a new Rig begins here, so an expiry in a test is written relative to it.
// Stored records count in seconds, hence start / 1000.0 wherever a record is built.
constexpr qint64 start = 1'800'000'000'000; // ms since the epoch

// Builds the body of a successful sign-in or refresh answer. A null refresh leaves the key out,
// while an empty but non-null string is sent as "", and appliedAnswers covers both cases.
QByteArray tokens(const QString &access, const QString &refresh = {}, qint64 expiresIn = 3600)
{
    QJsonObject object{{"access_token", access}, {"expires_in", expiresIn}, {"user", QJsonObject{{"id", "u1"}}}};
    if (!refresh.isNull())
        object.insert("refresh_token", refresh);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Runs a task to its end and folds success, cancellation and user-facing errors into one string,
// so that a data row can name its outcome whatever kind it is. The task is consumed, so callers
// move a stored one in. An exception of another type passes through to the test.
template<typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            test::waitFor(std::move(task));
            return QStringLiteral("ok");
        } else if constexpr (std::is_same_v<T, OrvoAuthResponse>) {
            // Sign-in yields a whole response; its access token stands for it, so a sign-in
            // compares like a token call.
            return test::waitFor(std::move(task)).accessToken;
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return QString::fromUtf8(test::waitFor(std::move(task)));
        } else {
            return test::waitFor(std::move(task));
        }
    } catch (const Cancelled &) {
        return QStringLiteral("cancelled");
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    }
}

// Expected both when there is nothing to refresh with and when the account changed during a wait.
const QString signedOut = QStringLiteral("You're signed out. Sign in again to continue.");

// A session over a scripted transport and a memory store, with a wall clock the test sets and a
// time since boot the test moves.
struct Rig {
    // Shared with the session and with the clients built in startWhoami, so that requests from
    // both land in one list in the order they were sent.
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>();
    std::shared_ptr<OrvoMemorySessionStore> store = std::make_shared<OrvoMemorySessionStore>();
    qint64 now = start;
    // The session holds a pointer to this clock and a callback that captures the Rig, so a Rig
    // must not be copied or moved once built. The session is declared last and so is released
    // before the clock.
    ManualClock sinceBoot;
    OrvoProject project = OrvoProject::resolve({}, {});
    std::shared_ptr<OrvoSession> session;

    explicit Rig(std::optional<QJsonObject> stored = std::nullopt)
    {
        // The record has to be in place before the session is created, because that is when it is
        // restored. With nullopt the session starts signed out.
        store->record = stored;
        // Set before the project is handed on to OrvoAuth. The path parts /auth and /api here are
        // what the expected request paths in the tests begin with.
        project.authBaseURL = QUrl("https://auth.example.com/auth");
        project.projectAPIURL = QUrl("https://api.example.com/api");
        session = test::waitFor(
            OrvoSession::create(OrvoAuth(OrvoURLSession{http}, project), store, [this] { return now; }, &sinceBoot));
    }

    // Time passes, on both clocks.
    void passTime(std::chrono::milliseconds duration)
    {
        // Both clocks must move together for ordinary time. A test that wants the wall clock reset
        // by hand changes now alone.
        now += duration.count();
        sinceBoot.advance(duration);
    }

    // One call of the project's API with the session's token, started.
    QCoro::Task<QByteArray> startWhoami()
    {
        // The client is captured by value, since this function returns while the call may still be
        // running. The token comes in as an argument because authorized can run the function a
        // second time with a refreshed one.
        const BackendClient backend(OrvoURLSession{http}, project);
        return session->authorized<QByteArray>([backend](QString token) {
            return backend.send(QStringLiteral("v1/whoami"), "GET", {}, std::nullopt, std::move(token));
        });
    }
    // The same to its end: its body, or its error's text.
    QString whoami() { return outcomeOf(startWhoami()); }

    // "<path> <bearer token>" of each request, the refreshes as "refresh".
    QStringList sent() const
    {
        QStringList lines;
        for (const HttpRequest &request : http->requests) {
            const QString path = request.url.path();
            // mid(7) cuts off "Bearer ", which is seven characters. A request without that header
            // gives an empty rest, so a sign-in reads "/auth/sign-in/email " with a trailing
            // space.
            lines.append(path == u"/auth/refresh"
                             ? QStringLiteral("refresh")
                             : path + u' ' + QString::fromLatin1(request.header("Authorization").mid(7)));
        }
        return lines;
    }

    QList<QString> paths() const
    {
        QList<QString> list;
        for (const HttpRequest &request : http->requests)
            list.append(request.url.path());
        return list;
    }
};

// Writes a record with the keys the session itself stores. The expiry is in seconds as a double,
// whereas expiresAtMs() is in milliseconds. An expiry of 0 makes a token that needs a refresh at
// once.
QJsonObject storedTokens(const QString &access, const QString &refresh, double expiresAtSeconds)
{
    return QJsonObject{{"accessToken", access}, {"refreshToken", refresh}, {"expiresAt", expiresAtSeconds}};
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data, so the two names must be changed together.
class TestOrvoSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void validTokenOrRefresh_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("requests");

        const double now = start / 1000.0;
        // These two rows fix the margin: with 61 s left the token is handed out without a request,
        // with 60 s left it is already refreshed.
        QTest::addRow("61 s left") << storedTokens("A", "R", now + 61) << "A" << 0;
        QTest::addRow("60 s left") << storedTokens("A", "R", now + 60) << "B" << 1;
        QTest::addRow("expired") << storedTokens("A", "R", now - 1) << "B" << 1;
        // Without an expiry the token's age is unknown, so it counts as stale. The next row has no
        // refresh token either, so the caller is told to sign in and no request goes out.
        QTest::addRow("no expiry") << QJsonObject{{"accessToken", "A"}, {"refreshToken", "R"}} << "B" << 1;
        QTest::addRow("no expiry, no refresh token") << QJsonObject{{"accessToken", "A"}} << signedOut << 0;
        // 1e300 seconds fits no 64-bit integer, so such an expiry has to be sorted out before it
        // is converted. The expected result is a refresh, as with a missing expiry.
        QTest::addRow("expiry out of range") << storedTokens("A", "R", 1e300) << "B" << 1;
        QTest::addRow("expiry negative") << storedTokens("A", "R", -5) << "B" << 1;
        // The expiry is fine here, but an access token that is a number counts as none. The
        // refresh token still works on its own.
        QTest::addRow("token not text") << QJsonObject{{"accessToken", 5}, {"refreshToken", "R"}, {"expiresAt", now + 600}}
                                        << "B" << 1;
    }

    void validTokenOrRefresh()
    {
        QFETCH(QJsonObject, stored);
        Rig rig(stored);
        // Queued for every row; rows that expect no request leave it untaken.
        rig.http->answer(200, tokens("B", "R2"));
        QTEST(outcomeOf(rig.session->validAccessToken()), "token");
        // The cast matches the column's type, because QTEST needs the fetched and the actual value
        // to have the same type.
        QTEST(int(rig.http->requests.size()), "requests");
        if (!rig.http->requests.isEmpty()) {
            QCOMPARE(rig.paths(), QList<QString>{"/auth/refresh"});
            // The old refresh token is what gets sent, and the one from the answer replaces it in
            // the store.
            QCOMPARE(rig.http->requests[0].body, QByteArray(R"({"refreshToken":"R"})"));
            QCOMPARE(rig.store->record->value("refreshToken").toString(), QStringLiteral("R2"));
        }
    }

    void appliedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<qint64>("expiresAt");

        QTest::addRow("new refresh token") << tokens("B", "R2", 100) << "R2" << start + 100'000;
        QTest::addRow("no refresh token keeps the old") << tokens("B", QString(), 100) << "R" << start + 100'000;
        QTest::addRow("empty refresh token keeps the old") << tokens("B", "", 100) << "R" << start + 100'000;
        // A lifetime of 0 is replaced by 3000 s, so the token expires at start + 3,000,000 ms
        // rather than being stale on arrival.
        QTest::addRow("no lifetime left") << QByteArray(R"({"access_token":"B","expires_in":0,"user":{"id":"u"}})") << "R"
                                          << start + 3000'000;
        // 4e18 seconds fits a qint64, but the same span in milliseconds does not, so the cap has
        // to come before the multiplication by 1000.
        QTest::addRow("over ten years counts as ten") << tokens("B", "R2", 4'000'000'000'000'000'000) << "R2"
                                                      << start + OrvoSession::longestExpiresInSeconds * 1000;
    }

    void appliedAnswers()
    {
        QFETCH(QByteArray, answer);
        Rig rig(storedTokens("A", "R", 0));
        rig.http->answer(200, answer);
        // Calls refresh() directly, which goes out without asking whether the token is still good.
        QCOMPARE(outcomeOf(rig.session->refresh()), QStringLiteral("B"));
        QTEST(rig.session->refreshToken().value_or(QString()), "refreshToken");
        QTEST(*rig.session->expiresAtMs(), "expiresAt");
        // What the store keeps restores to the same session.
        Rig restarted(*rig.store->record);
        QCOMPARE(restarted.session->accessToken(), std::optional<QString>("B"));
        QCOMPARE(restarted.session->refreshToken(), rig.session->refreshToken());
        QCOMPARE(restarted.session->expiresAtMs(), rig.session->expiresAtMs());
    }

    void expiresInZeroRefreshesNextTime()
    {
        Rig rig;
        // A negative lifetime is treated like 0 and gets 3000 s. After 2940 s exactly 60 s are
        // left, which is within the margin, so the next call refreshes.
        rig.http->answer(200, R"({"access_token":"A","expires_in":-1,"refresh_token":"R","user":{"id":"u"}})");
        test::waitFor(rig.session->signIn("e@x.y", "password"));
        QCOMPARE(*rig.session->expiresAtMs(), start + 3000'000);
        rig.passTime(3000s - 60s);
        rig.http->answer(200, tokens("B", "R2"));
        QCOMPARE(outcomeOf(rig.session->validAccessToken()), QStringLiteral("B"));
        QCOMPARE(rig.paths(), (QList<QString>{"/auth/sign-in/email", "/auth/refresh"}));
    }

    // A token's life is counted from its arrival on the clock that runs on in sleep: setting the
    // wall clock back or ahead changes nothing, a sleep counts in.
    void aTokenLivesItsLifetimeWhateverTheWallClockSays_data()
    {
        QTest::addColumn<int>("wallClockSetSeconds");
        QTest::addColumn<int>("passingSeconds");
        QTest::addColumn<QString>("token");

        // The token lives 3600 s, so after 3539 s it has 61 s left and is kept, and after 3540 s
        // it has 60 s left and is refreshed. Going by the wall clock set back 3 h, both would seem
        // to have hours left.
        QTest::addRow("set back 3 h, 58 min 59 s later") << -3 * 3600 << 3539 << "A";
        QTest::addRow("set back 3 h, 59 min later") << -3 * 3600 << 3540 << "B";
        QTest::addRow("set back 2 min, 59 min later") << -120 << 3540 << "B";
        // The wall clock has moved 120 + 3480 = 3600 s and would call the token expired, but 3480
        // s have really passed and 120 s are left.
        QTest::addRow("set ahead 2 min, 58 min later") << 120 << 3480 << "A";
        QTest::addRow("set ahead 3 h") << 3 * 3600 << 0 << "A";
        QTest::addRow("asleep an hour") << 0 << 3600 << "B";
    }

    void aTokenLivesItsLifetimeWhateverTheWallClockSays()
    {
        QFETCH(int, wallClockSetSeconds);
        QFETCH(int, passingSeconds);
        Rig rig;
        rig.http->answer(200, tokens("A", "R", 3600));
        test::waitFor(rig.session->signIn("e@x.y", "password"));
        // Moves the wall clock alone, after the token has arrived; passTime then moves both.
        rig.now += qint64(wallClockSetSeconds) * 1000;
        rig.passTime(std::chrono::seconds(passingSeconds));
        rig.http->answer(200, tokens("B", "R2", 3600));
        QTEST(outcomeOf(rig.session->validAccessToken()), "token");
        // The store keeps the expiry on the wall clock, for a restart.
        QCOMPARE(rig.store->record->value("expiresAt").toDouble(), double(*rig.session->expiresAtMs()) / 1000.0);
    }

    // A call whose token the platform refuses although it looked good: one refresh, one more call
    // with the new token, and that call's outcome stands.
    void aRefusedTokenIsRefreshedOnce_data()
    {
        // The statuses are in the order of the requests: the call, the refresh, the call again.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sent");

        const QString first = QStringLiteral("/api/v1/whoami A");
        const QString second = QStringLiteral("/api/v1/whoami B");
        QTest::addRow("taken after the refresh") << QList<int>{401, 200, 200} << "{}"
                                                 << QStringList{first, "refresh", second};
        QTest::addRow("refused again") << QList<int>{401, 200, 401}
                                       << "Backend request failed with status 401: Invalid or expired token"
                                       << QStringList{first, "refresh", second};
        // The caller gets the refresh's own error, status 500, and not the 401 that led to it. The
        // call is not sent again.
        QTest::addRow("the refresh fails") << QList<int>{401, 500}
                                           << "Backend request failed with status 500: Invalid or expired token"
                                           << QStringList{first, "refresh"};
        // Only a 401 leads to a refresh; a 403 goes straight to the caller, even with the same
        // message.
        QTest::addRow("another refusal") << QList<int>{403} << "Backend request failed with status 403: Invalid or expired token"
                                         << QStringList{first};
    }

    void aRefusedTokenIsRefreshedOnce()
    {
        QFETCH(QList<int>, statuses);
        Rig rig(storedTokens("A", "R", start / 1000.0 + 600));
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const int status = statuses[i];
            // The second answer belongs to the refresh, so a 200 there must carry tokens. A 200
            // for the call itself has a plain body, and the other statuses carry the message that
            // shows up in the outcome.
            rig.http->answer(status, i == 1 && status == 200 ? tokens("B", "R2", 600)
                                     : status == 200       ? QByteArray("{}")
                                                           : QByteArray(R"({"message":"Invalid or expired token"})"));
        }
        QTEST(rig.whoami(), "outcome");
        QTEST(rig.sent(), "sent");
        // Holds for every row: neither a second refusal nor a failed refresh signs the user out.
        QVERIFY(rig.session->isSignedIn());
    }

    // An endpoint that refuses every token: a token handed out on a refusal is refreshed on the
    // next refusal only once half its life has passed, and calls refused together share one
    // refresh. So it costs one refresh per half lifetime, however often it is called.
    void anEndpointRefusingEveryTokenCostsOneRefreshAHalfLifetime()
    {
        const QByteArray refused(R"({"message":"Invalid or expired token"})");
        const QString refusedText = QStringLiteral("Backend request failed with status 401: Invalid or expired token");
        // A came from the store and not from a refusal, so its first refusal is refreshed at once,
        // whatever its age.
        Rig rig(storedTokens("A", "R", start / 1000.0 + 600));
        rig.http->answer(401, refused);
        rig.http->answer(200, tokens("B", "R2", 600));
        rig.http->answer(401, refused);
        QCOMPARE(rig.whoami(), refusedText);
        // B lives 600 s, so half its life is 300 s. At 299 s a refusal is passed on without a
        // refresh. That fourth request has no answer of its own in the script, so the test counts
        // on the last 401 serving again.
        rig.passTime(299s);
        QCOMPARE(rig.whoami(), refusedText);
        QCOMPARE(rig.sent(), (QStringList{"/api/v1/whoami A", "refresh", "/api/v1/whoami B", "/api/v1/whoami B"}));

        // Half its life gone: two calls refused together share one refresh.
        rig.passTime(1s);
        // Cleared so that the list checked below begins with the two shared calls. B still has 300
        // s left, well above the margin of 60 s, so both calls go out with it first.
        rig.http->requests.clear();
        rig.http->holding = true;
        rig.http->answer(401, refused);
        rig.http->answer(401, refused);
        rig.http->answer(200, tokens("C", "R3", 600));
        rig.http->answer(401, refused);
        QCoro::Task<QByteArray> first = rig.startWhoami();
        QCoro::Task<QByteArray> second = rig.startWhoami();
        // The rounds are two calls with B, the one refresh they share, and two calls with C.
        // QTRY_COMPARE keeps the event loop running until the requests of the next round are out,
        // so release() does not come too early.
        for (const qsizetype out : {2, 1, 2}) {
            QTRY_COMPARE(rig.http->held.size(), size_t(out));
            rig.http->release();
        }
        QCOMPARE(outcomeOf(std::move(first)), refusedText);
        QCOMPARE(outcomeOf(std::move(second)), refusedText);
        QCOMPARE(rig.sent(), (QStringList{"/api/v1/whoami B", "/api/v1/whoami B", "refresh", "/api/v1/whoami C",
                                          "/api/v1/whoami C"}));
        QVERIFY(rig.session->isSignedIn());
    }

    // A call refused after another sign-in is that sign-in's business no more: it is not sent
    // again with the new account's token.
    void aCallRefusedAfterAnotherSignInIsNotSentAgain()
    {
        Rig rig(storedTokens("A", "R", start / 1000.0 + 600));
        rig.http->holding = true;
        rig.http->answer(401, R"({"message":"Invalid or expired token"})");
        QCoro::Task<QByteArray> call = rig.startWhoami();
        QCOMPARE(rig.http->held.size(), size_t(1));
        // The first call stays held while the sign-in gets its answer at once. Answers belong to
        // requests in sending order, so the 401 is still the first call's although it arrives
        // last.
        rig.http->holding = false;
        rig.http->answer(200, tokens("Y", "RY"));
        QCOMPARE(outcomeOf(rig.session->signIn("other@x.y", "password")), QStringLiteral("Y"));
        rig.http->release();
        QCOMPARE(outcomeOf(std::move(call)), QStringLiteral("Backend request failed with status 401: Invalid or expired token"));
        QCOMPARE(rig.sent(), (QStringList{"/api/v1/whoami A", "/auth/sign-in/email "}));
        QCOMPARE(rig.session->accessToken(), std::optional<QString>("Y"));
    }

    // Another account signed in while the last one's refresh was out: its answer applies nothing,
    // and its waiters get no token of either account.
    void aRefreshStartedBeforeASignInAppliesNothing()
    {
        Rig rig(storedTokens("A", "R", 0));
        rig.http->holding = true;
        rig.http->answer(200, tokens("B", "R2"));
        // The stored expiry is 0, so this call starts the refresh and waits on it.
        QCoro::Task<QString> waiting = rig.session->validAccessToken();
        rig.http->holding = false;
        rig.http->answer(200, tokens("Y", "RY"));
        QCOMPARE(outcomeOf(rig.session->signIn("other@x.y", "password")), QStringLiteral("Y"));
        rig.http->release();
        // The waiter began under the old account, so it is told it is signed out even though
        // another account is now signed in. Giving it Y would let one account's call run as the
        // other.
        QCOMPARE(outcomeOf(std::move(waiting)), signedOut);
        QCOMPARE(rig.session->accessToken(), std::optional<QString>("Y"));
        QCOMPARE(rig.session->refreshToken(), std::optional<QString>("RY"));
        QCOMPARE(rig.store->record->value("accessToken").toString(), QStringLiteral("Y"));
    }

    void concurrentCallersShareOneRefresh()
    {
        Rig rig(storedTokens("A", "R", 0));
        rig.http->holding = true;
        rig.http->answer(200, tokens("B", "R2"));
        std::vector<QCoro::Task<QString>> callers;
        for (int i = 0; i < 50; ++i)
            callers.push_back(i % 2 ? rig.session->validAccessToken() : rig.session->refresh());
        QCOMPARE(rig.http->requests.size(), 1);
        rig.http->release();
        for (auto &caller : callers)
            QCOMPARE(outcomeOf(std::move(caller)), QStringLiteral("B"));
        QCOMPARE(rig.http->requests.size(), 1);
        QCOMPARE(rig.store->record->value("accessToken").toString(), QStringLiteral("B"));
        // The refresh is over: the next stale token starts a new one.
        rig.passTime(3600s);
        rig.http->holding = false;
        rig.http->answer(200, tokens("C"));
        QCOMPARE(outcomeOf(rig.session->validAccessToken()), QStringLiteral("C"));
        QCOMPARE(rig.http->requests.size(), 2);
    }

    void failedRefreshReachesAllAndChangesNothing()
    {
        const QJsonObject stored = storedTokens("A", "R", 0);
        Rig rig(stored);
        rig.http->holding = true;
        rig.http->answer(500, R"({"message":"down"})");
        std::vector<QCoro::Task<QString>> callers;
        for (int i = 0; i < 3; ++i)
            callers.push_back(rig.session->validAccessToken());
        rig.http->release();
        for (auto &caller : callers)
            QCOMPARE(outcomeOf(std::move(caller)), QStringLiteral("Backend request failed with status 500: down"));
        QCOMPARE(rig.http->requests.size(), 1);
        QVERIFY(rig.session->isSignedIn());
        // The old refresh token must survive a server error, or a short outage would force a new
        // sign-in. Zero saves shows that the record was not even rewritten.
        QCOMPARE(rig.store->record, stored);
        QCOMPARE(rig.store->saves, 0);
    }

    void cancelledCallerEndsOnlyItsOwnWait()
    {
        Rig rig(storedTokens("A", "R", 0));
        rig.http->holding = true;
        rig.http->answer(200, tokens("B"));
        std::stop_source leaving;
        // The leaver comes first, so it is the one that starts the refresh. Its cancellation must
        // still not take the request away from the stayer, which is why one request is expected to
        // be held afterwards.
        auto leaver = rig.session->validAccessToken(leaving.get_token());
        auto stayer = rig.session->validAccessToken();
        leaving.request_stop();
        QCOMPARE(outcomeOf(std::move(leaver)), QStringLiteral("cancelled"));
        QCOMPARE(rig.http->held.size(), size_t(1));
        rig.http->release();
        QCOMPARE(outcomeOf(std::move(stayer)), QStringLiteral("B"));
        QCOMPARE(rig.session->accessToken(), std::optional<QString>("B"));
    }

    void signOutDuringRefreshStaysSignedOut()
    {
        Rig rig(storedTokens("A", "R", 0));
        rig.http->holding = true;
        rig.http->answer(200, tokens("B", "R2"));
        auto waiting = rig.session->validAccessToken();
        // Lets the sign-out request through while the refresh stays held, so that the refresh's
        // answer arrives after the session has been cleared.
        rig.http->holding = false;
        auto signingOut = rig.session->signOut();
        QCOMPARE(outcomeOf(std::move(signingOut)), QStringLiteral("ok"));
        rig.http->release();
        QCOMPARE(outcomeOf(std::move(waiting)), signedOut);
        QVERIFY(!rig.session->isSignedIn());
        QCOMPARE(rig.store->record, std::nullopt);
        QCOMPARE(rig.paths(), (QList<QString>{"/auth/refresh", "/auth/sign-out"}));
        // The refresh has not been answered yet, so the sign-out goes out with the old pair, A and
        // R.
        QCOMPARE(rig.http->requests[1].header("Authorization"), QByteArray("Bearer A"));
        QCOMPARE(rig.http->requests[1].body, QByteArray(R"({"refreshToken":"R"})"));
        // With the tokens gone, a later call fails without sending anything, so the count stays at
        // two.
        QCOMPARE(outcomeOf(rig.session->validAccessToken()), signedOut);
        QCOMPARE(rig.http->requests.size(), 2);
    }

    void signOutOutcomes()
    {
        // Only a refresh token: cleared here, nothing sent.
        Rig onlyRefresh(QJsonObject{{"refreshToken", "R"}});
        QCOMPARE(outcomeOf(onlyRefresh.session->signOut()), QStringLiteral("ok"));
        QVERIFY(!onlyRefresh.session->isSignedIn());
        QCOMPARE(onlyRefresh.http->requests.size(), 0);
        // A failing sign-out request is not the caller's concern.
        Rig failing(storedTokens("A", "R", start / 1000.0 + 600));
        // The local tokens and the record go even when the server answers 500, so signing out
        // works without its help.
        failing.http->answer(500, "down");
        QCOMPARE(outcomeOf(failing.session->signOut()), QStringLiteral("ok"));
        QVERIFY(!failing.session->isSignedIn());
        QCOMPARE(failing.store->record, std::nullopt);
    }

    void deletion()
    {
        const QJsonObject stored = storedTokens("A", "R", start / 1000.0 + 600);
        Rig failed(stored);
        failed.http->answer(403, R"({"message":"wrong password"})");
        // Unlike sign-out, a refused deletion reaches the caller and leaves session and record as
        // they were, because the account still exists.
        QCOMPARE(outcomeOf(failed.session->deleteAccount(QStringLiteral("pw"))),
                 QStringLiteral("Backend request failed with status 403: wrong password"));
        QVERIFY(failed.session->isSignedIn());
        QCOMPARE(failed.store->record, stored);

        Rig deleted(stored);
        deleted.http->answer(200, "");
        QCOMPARE(outcomeOf(deleted.session->deleteAccount(std::nullopt)), QStringLiteral("ok"));
        QVERIFY(!deleted.session->isSignedIn());
        QCOMPARE(deleted.store->record, std::nullopt);
        // Without a password the body holds the refresh token alone.
        QCOMPARE(deleted.http->requests[0].body, QByteArray(R"({"refreshToken":"R"})"));

        // Its token refused although it looked good: refreshed once, and the deletion goes again
        // with the new tokens.
        Rig refused(stored);
        refused.http->answer(401, R"({"message":"Invalid or expired token"})");
        refused.http->answer(200, tokens("B", "R2"));
        refused.http->answer(200, "");
        QCOMPARE(outcomeOf(refused.session->deleteAccount(std::nullopt)), QStringLiteral("ok"));
        QCOMPARE(refused.sent(), (QStringList{"/auth/delete-account A", "refresh", "/auth/delete-account B"}));
        // The body carries a token as well, so it has to be built anew for the second attempt.
        // Sending the first body again would hand over R, which the refresh has replaced by R2.
        QCOMPARE(refused.http->requests[2].body, QByteArray(R"({"refreshToken":"R2"})"));
        QVERIFY(!refused.session->isSignedIn());
    }

    void signInFailureChangesNothing()
    {
        Rig rig;
        // A 401 to a sign-in means wrong credentials and not a stale token, so it goes to the
        // caller as it is and nothing is saved.
        rig.http->answer(401, R"({"message":"Invalid email or password"})");
        QCOMPARE(outcomeOf(rig.session->signIn("e@x.y", "password")),
                 QStringLiteral("Backend request failed with status 401: Invalid email or password"));
        QVERIFY(!rig.session->isSignedIn());
        QCOMPARE(rig.store->saves, 0);
    }
};

// Supplies a main with a QCoreApplication, whose event loop QTRY_COMPARE relies on, and needs no
// display.
QTEST_GUILESS_MAIN(TestOrvoSession)
#include "tst_orvo_session.moc"

/*
 * Runs the repository's library calls against a local HTTP server and compares the exact requests
 * sent and the result or error that comes back. perform() turns a result or an exception into
 * text, and describe() does the same for a recorded request, so the data tables can hold plain
 * strings. requestsAndAnswers() uses a fixed token and varies ids, base path and answers.
 * tokenStep() varies the session instead and checks whether a request leaves at all.
 */
#include "../catalog/CatalogTestSupport.h"
#include "CatalogError.h"
#include "FixtureServer.h"
#include "RecommendationsError.h"
#include "ScriptedAuthSession.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "WebLibraryRepository.h"

#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// Rethrows the stored exception so that the catch clauses can sort it by type. The failure must
// not be null, since rethrowing a null exception_ptr is undefined. A server error keeps its status
// code, so 401, 500 and 503 stay distinct in the outcome column.
QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CatalogError &error) {
        switch (error.kind()) {
        case CatalogError::Kind::Server:
            return QStringLiteral("server %1").arg(error.statusCode());
        case CatalogError::Kind::InvalidResponse:
            return QStringLiteral("invalid response");
        case CatalogError::Kind::InvalidConfiguration:
            return QStringLiteral("invalid configuration");
        case CatalogError::Kind::NotFound:
            return QStringLiteral("not found");
        }
    } catch (const RecommendationsError &error) {
        return error.kind() == RecommendationsError::Kind::Unauthorized ? QStringLiteral("unauthorized")
                                                                        : QStringLiteral("recommendations error");
    } catch (const TransportError &error) {
        return error.kind() == TransportError::Kind::TimedOut ? QStringLiteral("timed out")
                                                              : QStringLiteral("transport error");
    } catch (const AuthClientFailure &) {
        return QStringLiteral("token step failed");
    } catch (const Cancelled &) {
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("unknown error");
}

// Runs one operation by name and describes its result or its error; never throws.
QCoro::Task<QString> perform(WebLibraryRepository &repository, QString operation, QString id)
{
    // The awaits sit inside the try block, so an error thrown by a repository task arrives here as
    // an exception. The operation and id are taken by value because the coroutine may use them
    // after the caller's temporaries are gone; the repository is a reference and has to outlive
    // the returned task.
    try {
        if (operation == u"like" || operation == u"save") {
            bool state = false;
            if (operation == u"like")
                state = co_await repository.toggleLike(id);
            else
                state = co_await repository.toggleSave(id);
            co_return state ? QStringLiteral("true") : QStringLiteral("false");
        }
        if (operation == u"follow" || operation == u"followState") {
            FollowState state;
            if (operation == u"follow")
                state = co_await repository.toggleFollow(id);
            else
                state = co_await repository.followState(id);
            // The bool is formatted as a number, which is why the tables expect texts such as
            // "following 0, 41".
            co_return QStringLiteral("following %1, %2").arg(state.following).arg(state.followersCount);
        }
        // Reached for "songState" and for an operation name not matched above, so a mistyped name
        // in a table would read the song state.
        const SongLibraryState state = co_await repository.songState(id);
        co_return QStringLiteral("liked %1, saved %2").arg(state.liked).arg(state.saved);
    } catch (...) {
        co_return describeFailure(std::current_exception());
    }
}

// "METHOD target body", the body as compact JSON so that its escaping does not matter.
QString describe(const RecordedRequest &request)
{
    QString line = QString::fromLatin1(request.method + ' ' + request.target);
    // Parsing and writing the body again removes differences in spacing. A body that is not JSON
    // gives an empty text here and so fails the comparison with the expected line.
    if (!request.body.isEmpty())
        line += u' ' + QString::fromUtf8(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
    return line;
}

} // namespace

// The web API client of the library routes: the requests it builds and what it makes of the
// answers, on a real socket.
class WebLibraryRepositoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestsAndAnswers_data();
    void requestsAndAnswers();
    void tokenStep_data();
    void tokenStep();
};

void WebLibraryRepositoryTest::requestsAndAnswers_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("basePath");
    // The answer of the route, and for a song's state the answer of the saves route.
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addColumn<FixtureResponse>("savesAnswer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("sent");
    // How the client saw its requests end. "answered" includes error statuses such as 500,
    // "failed" stands for a request that timed out, and "cancelled" for one that was stopped.
    QTest::addColumn<QStringList>("ends");

    // The extra key shows that unknown members of an answer are ignored.
    const FixtureResponse liked = FixtureResponse::ok(R"({"liked":true,"extra":1})");
    const FixtureResponse notSaved = FixtureResponse::ok(R"({"saved":false})");
    const FixtureResponse following = FixtureResponse::ok(R"({"following":false,"followersCount":41})");
    // Each reserved character would damage the query in its own way: "&" starts a new parameter,
    // "#" ends the query, and "+" is often read as a space. In oddQuery the space is %20, "%"
    // itself is %25, and the last letter is its two UTF-8 bytes, %C3%A9.
    const QString oddID = QStringLiteral("a b&c=d+e#f%g/\u00e9");
    const QString oddQuery = QStringLiteral("a%20b%26c%3Dd%2Be%23f%25g%2F%C3%A9");
    const QStringList answered{"answered"};

    QTest::addRow("like posts the id") << "like" << "s1" << QByteArray() << liked << FixtureResponse() << "true"
                                       << QStringList{R"(POST /api/library/likes {"songId":"s1"})"} << answered;
    QTest::addRow("save posts the id")
        << "save" << "s1" << QByteArray() << notSaved << FixtureResponse() << "false"
        << QStringList{R"(POST /api/library/saves {"songId":"s1"})"} << answered;
    QTest::addRow("follow posts the artist")
        << "follow" << "a1" << QByteArray() << following << FixtureResponse() << "following 0, 41"
        << QStringList{R"(POST /api/library/followed-artists {"artistId":"a1"})"} << answered;
    QTest::addRow("follow state reads the artist")
        << "followState" << "a1" << QByteArray() << following << FixtureResponse() << "following 0, 41"
        << QStringList{"GET /api/library/followed-artists?artistId=a1"} << answered;
    QTest::addRow("song state reads both routes")
        << "songState" << "s1" << QByteArray() << liked << notSaved << "liked 1, saved 0"
        << QStringList{"GET /api/library/likes?songId=s1", "GET /api/library/saves?songId=s1"}
        << QStringList{"answered", "answered"};
    QTest::addRow("an odd id stays whole in the query")
        << "songState" << oddID << QByteArray() << liked << notSaved << "liked 1, saved 0"
        << QStringList{"GET /api/library/likes?songId=" + oddQuery, "GET /api/library/saves?songId=" + oddQuery}
        << QStringList{"answered", "answered"};
    // The id holds no quotation mark or backslash, so it can be pasted into the expected JSON as
    // it stands. No percent escapes may appear in the body.
    QTest::addRow("an odd id goes unchanged into the body")
        << "like" << oddID << QByteArray() << liked << FixtureResponse() << "true"
        << QStringList{"POST /api/library/likes {\"songId\":\"" + oddID + "\"}"} << answered;
    // Left unescaped, this id would send a second artistId parameter with the value "y".
    QTest::addRow("an artist id stays whole in the query")
        << "followState" << "x&artistId=y" << QByteArray() << following << FixtureResponse() << "following 0, 41"
        << QStringList{"GET /api/library/followed-artists?artistId=x%26artistId%3Dy"} << answered;
    QTest::addRow("the base path is kept")
        << "like" << "s1" << QByteArray("/web/") << liked << FixtureResponse() << "true"
        << QStringList{R"(POST /web/api/library/likes {"songId":"s1"})"} << answered;

    const QStringList oneLike{R"(POST /api/library/likes {"songId":"s1"})"};
    QTest::addRow("201 with the flag") << "like" << "s1" << QByteArray()
                                       << FixtureResponse::withStatus(201, R"({"liked":true})") << FixtureResponse()
                                       << "true" << oneLike << answered;
    // The status means success, but without a body there is no flag to return, and that is an
    // error rather than an assumed state.
    QTest::addRow("204 without a body") << "like" << "s1" << QByteArray() << FixtureResponse::withStatus(204)
                                        << FixtureResponse() << "invalid response" << oneLike << answered;
    // The body is a valid answer on purpose: the status decides before the flag is read.
    QTest::addRow("401 is the server's refusal")
        << "like" << "s1" << QByteArray() << FixtureResponse::withStatus(401, R"({"liked":true})")
        << FixtureResponse() << "server 401" << oneLike << answered;
    QTest::addRow("500") << "like" << "s1" << QByteArray() << FixtureResponse::withStatus(500) << FixtureResponse()
                         << "server 500" << oneLike << answered;
    QTest::addRow("not JSON") << "like" << "s1" << QByteArray() << FixtureResponse::ok("<html>", "text/html")
                              << FixtureResponse() << "invalid response" << oneLike << answered;
    // The number 1 is not accepted in place of true.
    QTest::addRow("a flag of the wrong type") << "like" << "s1" << QByteArray() << FixtureResponse::ok(R"({"liked":1})")
                                              << FixtureResponse() << "invalid response" << oneLike << answered;
    QTest::addRow("a follow answer without its count")
        << "follow" << "a1" << QByteArray() << FixtureResponse::ok(R"({"following":true})") << FixtureResponse()
        << "invalid response" << QStringList{R"(POST /api/library/followed-artists {"artistId":"a1"})"} << answered;
    QTest::addRow("a stall times out") << "like" << "s1" << QByteArray() << FixtureResponse::stall()
                                       << FixtureResponse() << "timed out" << oneLike << QStringList{"failed"};
    // The save read stalls, so waiting for both answers would end in a timeout. The expected
    // "server 500" and "cancelled" show that the failure is reported at once and the other read is
    // stopped.
    QTest::addRow("a failed like read stops the save read")
        << "songState" << "s1" << QByteArray() << FixtureResponse::withStatus(500) << FixtureResponse::stall()
        << "server 500" << QStringList{"GET /api/library/likes?songId=s1", "GET /api/library/saves?songId=s1"}
        << QStringList{"answered", "cancelled"};
    QTest::addRow("a failed save read fails the state")
        << "songState" << "s1" << QByteArray() << liked << FixtureResponse::withStatus(503) << "server 503"
        << QStringList{"GET /api/library/likes?songId=s1", "GET /api/library/saves?songId=s1"}
        << QStringList{"answered", "answered"};
}

void WebLibraryRepositoryTest::requestsAndAnswers()
{
    QFETCH(QString, operation);
    QFETCH(QString, id);
    QFETCH(QByteArray, basePath);
    QFETCH(FixtureResponse, answer);
    QFETCH(FixtureResponse, savesAnswer);
    QFETCH(QString, outcome);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, ends);

    FixtureServer server;
    // The prefix ends in a slash and the routes start without one: "/web/" plus
    // "api/library/likes" gives "/web/api/library/likes".
    const QString prefix = QString::fromLatin1(basePath.isEmpty() ? QByteArray("/") : basePath);
    const QString route = operation == u"like" || operation == u"songState" ? QStringLiteral("api/library/likes")
                          : operation == u"save"                            ? QStringLiteral("api/library/saves")
                                                                            : QStringLiteral("api/library/followed-artists");
    server.respond({}, prefix + route, answer);
    if (operation == u"songState")
        server.respond({}, prefix + "api/library/saves", savesAnswer);
    auto client = std::make_shared<RecordingHTTPClient>();
    // A stall ends within the test's patience; the timeout the repository asked for is checked below.
    client->shortenedTimeout = answer.ending == FixtureResponse::Ending::Stall && operation != u"songState"
                                   ? std::optional(300ms)
                                   : std::nullopt;
    WebLibraryRepository repository(server.url(basePath), ScriptedAuthSession::signedIn("tok-1"), client);

    // Answers wait until every request is in, so that a read stopped early was still seen.
    server.holdAnswers();
    // A QCoro task starts running when it is called, so the answers have to be held before this
    // line. The wait below runs the event loop that lets the requests reach the server.
    QCoro::Task<QString> running = perform(repository, operation, id);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), sent.size(), 60'000);
    server.releaseAnswers();
    QCOMPARE(tunora::test::waitFor(std::move(running)), outcome);

    QStringList described;
    for (const RecordedRequest &request : server.requests()) {
        described.append(describe(request));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("Content-Type"), request.method == "POST" ? QByteArray("application/json") : QByteArray());
        QVERIFY(!request.hasHeader("Accept"));
        if (request.method == "GET")
            QVERIFY(request.body.isEmpty());
    }
    // The two reads of a song's state go out at once, on two connections, in either order.
    described.sort();
    sent.sort();
    QCOMPARE(described, sent);
    // Holds for the stalled request too: the client records the 15 seconds it was asked for, not
    // the shortened 300 ms.
    for (const HttpRequest &request : client->requests)
        QCOMPARE(request.timeout, std::chrono::milliseconds(15s));
    // Compared unsorted, unlike the requests, because the order has a meaning: the cancelled read
    // comes after the answer that caused it.
    QCOMPARE(client->ends, ends);
}

void WebLibraryRepositoryTest::tokenStep_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");

    // Both cases expect 0 requests for each operation, since the token is needed before anything
    // is sent. The two outcomes differ so that being signed out is not confused with a failing
    // token step.
    for (const char *operation : {"like", "save", "follow", "songState", "followState"}) {
        QTest::addRow("%s signed out", operation) << operation << "signed out" << "unauthorized" << 0;
        QTest::addRow("%s token step failing", operation) << operation << "failing" << "token step failed" << 0;
    }
    // An empty token is not the same as no token: the request goes out and the server refuses it.
    QTest::addRow("an empty token is sent") << "like" << "empty" << "server 401" << 1;
}

void WebLibraryRepositoryTest::tokenStep()
{
    QFETCH(QString, operation);
    QFETCH(QString, session);
    QFETCH(QString, outcome);
    QFETCH(int, requests);

    FixtureServer server;
    for (const char *path : {"/api/library/likes", "/api/library/saves", "/api/library/followed-artists"}) {
        // With an empty token the header is "Bearer" once trimmed, and that gets the 401. Other
        // requests get "{}", which has no flag and would read as an invalid response, so "server
        // 401" can only come from the empty token.
        server.handle({}, QString::fromLatin1(path), [](const RecordedRequest &request) {
            return request.header("Authorization").trimmed() == "Bearer" ? FixtureResponse::withStatus(401)
                                                                          : FixtureResponse::ok("{}");
        });
    }
    // "empty" and "signed out" start from the same session with an empty token; the reset below
    // then leaves the signed-out one without a token.
    auto auth = session == u"failing" ? ScriptedAuthSession::failing() : ScriptedAuthSession::signedIn(QString());
    if (session == u"signed out")
        auth->token.reset();
    WebLibraryRepository repository(server.baseUrl(), auth, std::make_shared<URLSessionHTTPClient>());

    QCOMPARE(tunora::test::waitFor(perform(repository, operation, QStringLiteral("s1"))), outcome);
    QCOMPARE(server.requests().size(), requests);
}

// No GUI is needed, but the sockets and coroutines need the event loop of a core application.
QTEST_GUILESS_MAIN(WebLibraryRepositoryTest)
#include "tst_weblibraryrepository.moc"

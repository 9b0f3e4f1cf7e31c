/*
 * Sends requests through URLSessionHTTPClient to local fixture servers and checks both sides: what
 * the caller gets back and what the server recorded. A test builds its request with requestTo(),
 * and send() blocks on attempt(), which turns a response or a thrown error into one Outcome to
 * compare. Tests that stop a request also drive a manual clock, so that the grace given to stopped
 * reads runs out without real waiting. The count of stopped reads is static in the client class
 * and thus shared by the whole run, so those tests wait for it to fall to zero before they return.
 */
#include "CatalogError.h"
#include "ClosedPort.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "TestCertificateAuthority.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryFile>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// These types travel through the columns of QTest data tables, which hold their values by meta
// type. The macro has to stand outside any namespace, hence the fully qualified names.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)
Q_DECLARE_METATYPE(tunora::TransportError::Kind)
Q_DECLARE_METATYPE(tunora::test::FixtureServer::Transport)

namespace tunora {

// Names the kind in QCOMPARE's messages; found by argument-dependent lookup.
char *toString(TransportError::Kind kind)
{
    // QTest releases the returned string with delete[], so it must be a heap copy. The QByteArray
    // behind constData() is a temporary that dies at the end of this statement.
    return qstrdup(TransportError(kind).userFacingText().toUtf8().constData());
}

} // namespace tunora

namespace {

// What one send ended with.
struct Outcome {
    // At most one of result, transportError, catalogError and cancelled is set, because in
    // attempt() either the send returns or a single handler runs.
    std::optional<HttpResult> result;
    std::optional<TransportError> transportError;
    std::optional<CatalogError> catalogError;
    bool cancelled = false;
    QString otherError;
    // Covers the send alone, from just before it is started until its result or exception has been
    // stored; building the client is not included.
    qint64 elapsedMs = 0;

    // Gives failure messages the actual ending, for example "a response with status 404" where an
    // error was expected. An Outcome with nothing set falls through to the last line and reads as
    // another error with no text.
    QByteArray describe() const
    {
        if (result)
            return "a response with status " + QByteArray::number(result->response.statusCode);
        if (transportError)
            return "TransportError: " + transportError->userFacingText().toUtf8();
        if (catalogError)
            return "CatalogError: " + catalogError->userFacingText().toUtf8();
        if (cancelled)
            return "Cancelled";
        return "another error: " + otherError.toUtf8();
    }
};

// Takes the request and the stop token by value because a coroutine keeps its parameters in its
// own frame: references could dangle once the caller's expression ends. The clock is a plain
// pointer, so the caller keeps it alive. The client is a local of the frame and is gone when the
// task completes, so a stopped read that goes on after Cancelled outlives the client that sent it.
QCoro::Task<Outcome> attempt(HttpRequest request, std::stop_token stop, Clock *stoppedReadClock = nullptr)
{
    URLSessionHTTPClient client(stoppedReadClock);
    Outcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        outcome.result = co_await client.send(std::move(request), std::move(stop));
    } catch (const TransportError &error) {
        outcome.transportError = error;
    } catch (const CatalogError &error) {
        outcome.catalogError = error;
    } catch (const Cancelled &) {
        outcome.cancelled = true;
    } catch (const std::exception &error) {
        // Handlers are tried in order, so this general one comes last; placed first, it would
        // swallow any of the specific errors that derives from std::exception.
        outcome.otherError = QString::fromUtf8(error.what());
    }
    // Read after the handlers, so that failures and cancellations carry a duration too; the
    // timeout test depends on that.
    outcome.elapsedMs = elapsed.elapsed();
    co_return outcome;
}

// Blocks the test but not its thread's events: waitFor runs an event loop until the task ends, so
// a fixture server living on this thread can still accept and answer. The default stop token has
// no source and can never ask for a stop.
Outcome send(HttpRequest request, std::stop_token stop = {}, Clock *stoppedReadClock = nullptr)
{
    return QCoro::waitFor(attempt(std::move(request), std::move(stop), stoppedReadClock));
}

// Leaves method, headers and body at HttpRequest's defaults. Tests that register a "GET" answer
// and set no method rely on the default method being GET.
HttpRequest requestTo(const QUrl &url, std::chrono::milliseconds timeout = 10s)
{
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// Matches name and value byte for byte, so "range" does not match "Range". Order and further
// headers added by the client do not matter.
bool sentExactly(const RecordedRequest &recorded, const QByteArray &name, const QByteArray &value)
{
    return recorded.headers.contains(std::pair{name, value});
}

} // namespace

// A macro rather than a function, because QVERIFY2 and QCOMPARE leave the enclosing function on
// failure, and that has to be the test itself. The first check guards the dereference in the
// second. The outcome argument is evaluated more than once, so pass a variable and not a call to
// send(). The do-while makes it a single statement.
#define QVERIFY_TRANSPORT_ERROR(outcome, expectedKind)                                                       \
    do {                                                                                                     \
        QVERIFY2((outcome).transportError, "expected a TransportError, got " + (outcome).describe());       \
        QCOMPARE((outcome).transportError->kind(), expectedKind);                                           \
    } while (false)

// QTest runs the private slots as tests and calls a slot ending in _data first to fill the rows
// for its namesake. QFETCH finds a column by name and type, so a renamed or retyped column has to
// change in both. The class has no fields: tests create their own servers, clocks and stop
// sources.
class TestTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Targets are written percent-encoded, as they must appear on the request line, because the
    // test compares them with the raw target the server received.
    void requestGoesOutAsBuilt_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<std::optional<QByteArray>>("body");

        const HttpHeaders dataApi{{"apikey", "pk-test"}, {"Authorization", "Bearer pk-test"},
                                  {"Accept", "application/json"}};
        QTest::addRow("GET with an encoded query")
            << QByteArray("GET")
            << QByteArray("/rest/v1/songs?select=*,artist:artists(name,slug)&status=eq.published"
                          "&order=play_count.desc&limit=100")
            << dataApi << std::optional<QByteArray>();
        // The escapes must survive untouched. If %26 were decoded on the way, the query
        // q=a%2Bb%26c%3Dd%23e would split at the "&", and a decoded %23 would start a fragment and
        // cut off the rest.
        QTest::addRow("GET with escapes in path and query")
            << QByteArray("GET")
            << QByteArray("/v1/search/caf%C3%A9%20bar?q=a%2Bb%26c%3Dd%23e&limit=5")
            << HttpHeaders{{"Accept", "application/json"}} << std::optional<QByteArray>();
        QTest::addRow("POST with a JSON body")
            << QByteArray("POST") << QByteArray("/rest/v1/rpc/search_catalog")
            << (dataApi + HttpHeaders{{"Content-Type", "application/json"}, {"Prefer", "return=representation"}})
            << std::optional<QByteArray>(R"({"query":"amahoro","limit":20,"tags":["afro","pop"]})");
        QTest::addRow("PATCH with a body")
            << QByteArray("PATCH") << QByteArray("/api/user/news-email-preference")
            << HttpHeaders{{"Authorization", "Bearer session-token"}, {"Content-Type", "application/json"}}
            << std::optional<QByteArray>(R"({"enabled":false})");
        // An optional that holds an empty QByteArray is a body of zero bytes, unlike the empty
        // optional in the DELETE row, which means no body at all.
        QTest::addRow("PUT with an empty body")
            << QByteArray("PUT") << QByteArray("/api/library/likes/song-1")
            << HttpHeaders{{"Authorization", "Bearer session-token"}} << std::optional<QByteArray>(QByteArray());
        QTest::addRow("DELETE without a body")
            << QByteArray("DELETE") << QByteArray("/api/library/likes?songId=song-1")
            << HttpHeaders{{"Authorization", "Bearer session-token"}} << std::optional<QByteArray>();
        // The lower-case "range" next to mixed-case names catches a client that rewrites header
        // names to one style.
        QTest::addRow("header names keep their case")
            << QByteArray("GET") << QByteArray("/media/a.mp3")
            << HttpHeaders{{"X-Client-Info", "tunora/0.1"}, {"range", "bytes=10-"}, {"If-None-Match", "\"v1\""}}
            << std::optional<QByteArray>();
    }

    void requestGoesOutAsBuilt()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(HttpHeaders, headers);
        QFETCH(std::optional<QByteArray>, body);

        FixtureServer server;
        // Answers are registered under the decoded path without its query:
        // "/v1/search/caf%C3%A9%20bar?q=..." becomes "/v1/search/café bar". The same string is
        // later compared with the path the server recorded.
        const QString path = QUrl::fromPercentEncoding(target.split('?').first());
        server.respond(method, path, FixtureResponse::ok(R"({"ok":true})"));

        HttpRequest request = requestTo(server.url(target));
        request.method = method;
        request.headers = headers;
        request.body = body;
        const Outcome outcome = send(request);

        QVERIFY2(outcome.result, outcome.describe());
        QCOMPARE(outcome.result->response.statusCode, 200);
        QCOMPARE(outcome.result->body, QByteArray(R"({"ok":true})"));
        // Exactly one request shows that nothing was sent twice, and it makes the first() below
        // valid.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &recorded = server.requests().first();
        QCOMPARE(recorded.method, method);
        QCOMPARE(recorded.target, target);
        QCOMPARE(recorded.path, path);
        // Checks that the given headers arrived, not that they came alone: a client also adds some
        // of its own, such as Host.
        for (const auto &[name, value] : headers)
            QVERIFY2(sentExactly(recorded, name, value), name + ": " + value + " did not go out as built");
        // On the wire a missing body and an empty one both arrive as zero bytes, so the empty
        // optional is compared as an empty QByteArray.
        QCOMPARE(recorded.body, body.value_or(QByteArray()));
    }

    // An HTTP error status is an answer and not a failure: 4xx and 5xx rows expect a result with
    // the body intact, just as the 200 row does.
    void everyStatusComesBackWithBodyAndHeaders_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<HttpHeaders>("headers");

        const QByteArray json = R"({"message":"details"})";
        QTest::addRow("200") << 200 << json << HttpHeaders{{"Content-Type", "application/json"}};
        // Location on a 201 names the created resource. It must be handed back as a header and not
        // followed, which the request count of 1 confirms.
        QTest::addRow("201 with a location") << 201 << json << HttpHeaders{{"Location", "/api/news/1"}};
        QTest::addRow("204 without a body") << 204 << QByteArray() << HttpHeaders{{"X-Request-Id", "r-204"}};
        QTest::addRow("400") << 400 << json << HttpHeaders{{"Content-Type", "application/json"}};
        QTest::addRow("401 without a challenge") << 401 << json << HttpHeaders{};
        // A challenge can make an HTTP stack look for credentials or report an authentication
        // error by itself. The 401 and 407 rows with a challenge expect the plain response
        // instead, after a single request.
        QTest::addRow("401 with a bearer challenge")
            << 401 << json << HttpHeaders{{"WWW-Authenticate", "Bearer realm=\"api\""}};
        QTest::addRow("401 with a basic challenge")
            << 401 << json << HttpHeaders{{"WWW-Authenticate", "Basic realm=\"api\""}};
        // A 304 has no body by definition, so the expected body is empty while the ETag still has
        // to come through.
        QTest::addRow("304") << 304 << QByteArray() << HttpHeaders{{"ETag", "\"v1\""}};
        QTest::addRow("403") << 403 << json << HttpHeaders{};
        QTest::addRow("407 from the server itself")
            << 407 << json << HttpHeaders{{"Proxy-Authenticate", "Basic realm=\"proxy\""}};
        QTest::addRow("404") << 404 << json << HttpHeaders{};
        QTest::addRow("409") << 409 << json << HttpHeaders{};
        QTest::addRow("416") << 416 << QByteArray() << HttpHeaders{{"Content-Range", "bytes */10"}};
        QTest::addRow("422") << 422 << json << HttpHeaders{};
        QTest::addRow("429 with Retry-After") << 429 << json << HttpHeaders{{"Retry-After", "30"}};
        QTest::addRow("500 with a body") << 500 << json << HttpHeaders{{"Content-Type", "application/json"}};
        QTest::addRow("502 with a page") << 502 << QByteArray("<html>bad gateway</html>")
                                         << HttpHeaders{{"Content-Type", "text/html"}};
        QTest::addRow("503") << 503 << json << HttpHeaders{{"Retry-After", "5"}};
        QTest::addRow("unknown 499") << 499 << json << HttpHeaders{};
        QTest::addRow("unknown 599") << 599 << json << HttpHeaders{};
    }

    void everyStatusComesBackWithBodyAndHeaders()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(HttpHeaders, headers);

        FixtureServer server;
        // The extra X-Fixture header gives rows with an empty header list, such as 403, something
        // to check header delivery with.
        FixtureResponse response = FixtureResponse::withStatus(status, body).withHeader("X-Fixture", "yes");
        response.headers += headers;
        server.respond("GET", "/status", response);

        // The answer is registered for the path alone; the query makes the address specific to the
        // row, so the later comparison of response.url also covers the query.
        const QUrl url = server.url("/status?code=" + QByteArray::number(status));
        const Outcome outcome = send(requestTo(url));

        QVERIFY2(outcome.result, outcome.describe());
        QCOMPARE(outcome.result->response.statusCode, status);
        QCOMPARE(outcome.result->body, body);
        QCOMPARE(outcome.result->response.header("X-Fixture"), QByteArray("yes"));
        for (const auto &[name, value] : headers)
            QCOMPARE(outcome.result->response.header(name), value);
        QCOMPARE(outcome.result->response.url, url);
        QCOMPARE(server.requests().size(), 1);
    }

    // HEAD answers carry the length of a body that never comes.
    void headReturnsWithoutWaitingForABody()
    {
        FixtureServer server;
        server.serveBytes("/media/song.mp3", QByteArray(4096, 'a'), "audio/mpeg");
        // Waiting for the body would end in TimedOut instead of an answer.
        HttpRequest request = requestTo(server.url("/media/song.mp3"), 20s);
        request.method = "HEAD";

        const Outcome outcome = send(request);

        QVERIFY2(outcome.result, outcome.describe());
        QCOMPARE(outcome.result->response.statusCode, 200);
        // 4096 bytes announced and none delivered is correct for HEAD. For a GET the same
        // shortfall counts as a lost connection, as brokenAnswersFail shows, so the client has to
        // tell the two methods apart.
        QCOMPARE(outcome.result->response.header("Content-Length"), QByteArray("4096"));
        QVERIFY(outcome.result->body.isEmpty());
        QCOMPARE(server.requests().first().method, QByteArray("HEAD"));
    }

    // A redirect is refused when two things meet: the request carries Authorization or apikey, and
    // the target is another origin. Either one alone leaves it followed. An empty credentialHeader
    // means that no such header is set.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("credentialHeader");
        QTest::addColumn<bool>("toOtherOrigin");
        QTest::addColumn<int>("redirectStatus");
        QTest::addColumn<bool>("followed");

        QTest::addRow("same origin, bearer token") << QByteArray("Authorization") << false << 302 << true;
        QTest::addRow("same origin, apikey, 307") << QByteArray("apikey") << false << 307 << true;
        QTest::addRow("same origin, no credentials") << QByteArray() << false << 301 << true;
        QTest::addRow("other origin, bearer token") << QByteArray("Authorization") << true << 302 << false;
        QTest::addRow("other origin, apikey") << QByteArray("apikey") << true << 302 << false;
        QTest::addRow("other origin, apikey, 308") << QByteArray("apikey") << true << 308 << false;
        // Header names are case-insensitive in HTTP, so a lower-case "authorization" must count as
        // a credential just like the usual spelling.
        QTest::addRow("other origin, header name in lower case") << QByteArray("authorization") << true << 301
                                                                 << false;
        QTest::addRow("other origin, no credentials") << QByteArray() << true << 302 << true;
    }

    void redirects()
    {
        QFETCH(QByteArray, credentialHeader);
        QFETCH(bool, toOtherOrigin);
        QFETCH(int, redirectStatus);
        QFETCH(bool, followed);

        FixtureServer origin;
        FixtureServer other;
        // Two servers listening at the same time differ in address or port, which makes them
        // different origins. In the same-origin rows the landing page sits on the server that
        // sends the redirect.
        FixtureServer &target = toOtherOrigin ? other : origin;
        const QUrl landing = target.url("/landing?from=redirect");
        origin.respond("GET", "/start", FixtureResponse::redirect(landing.toEncoded(), redirectStatus));
        target.respond("GET", "/landing", FixtureResponse::ok("landed", "text/plain"));

        HttpRequest request = requestTo(origin.url("/start"));
        if (!credentialHeader.isEmpty())
            request.setHeader(credentialHeader, "Bearer secret-token");
        const Outcome outcome = send(request);

        if (followed) {
            QVERIFY2(outcome.result, outcome.describe());
            QCOMPARE(outcome.result->response.statusCode, 200);
            QCOMPARE(outcome.result->body, QByteArray("landed"));
            // The response reports the address it finally came from, query included, and not the
            // /start address that was asked for.
            QCOMPARE(outcome.result->response.url, landing);
            QCOMPARE(target.requestsTo("GET", "/landing").size(), 1);
        } else {
            QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::RedirectRefused);
            // Nothing may reach the other origin, not even late.
            QTest::qWait(100);
            // Checking connections as well as requests is stricter: the refusal has to be decided
            // before a socket to the other origin is even opened.
            QCOMPARE(other.requests().size(), 0);
            QCOMPARE(other.connectionCount(), 0);
        }
    }

    // The request carries no credentials, so the other-origin rule above would let it through.
    // Falling from https to http is refused on its own account.
    void redirectFromHttpsToHttpIsRefused()
    {
        // Kept in a named variable so that the trust lasts until the end of the test; a discarded
        // temporary would end before the request is sent.
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer secure(FixtureServer::Transport::Tls);
        FixtureServer plain;
        plain.respond("GET", "/landing", FixtureResponse::ok("landed", "text/plain"));
        secure.respond("GET", "/start", FixtureResponse::redirect(plain.url("/landing").toEncoded()));

        const Outcome outcome = send(requestTo(secure.url("/start")));

        QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::RedirectRefused);
        QCOMPARE(plain.requests().size(), 0);
    }

    // A loop on one site is no redirect to another: it must not be described as one.
    void redirectLoopFails()
    {
        FixtureServer server;
        // The relative Location resolves to the same address again, so the chain ends only when
        // the client gives up.
        server.respond("GET", "/loop", FixtureResponse::redirect("/loop"));

        const Outcome outcome = send(requestTo(server.url("/loop")));

        QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::Other);
        // More than one request proves that the redirect was followed before the failure. The
        // exact number is the client's own limit and is left open.
        QVERIFY(server.requests().size() > 1);
    }

    // The rows fall silent at three stages: before the headers, after them with 0 of 1000 body
    // bytes sent, and after 100 of 1000. The limit has to hold at each stage, and the 100 bytes
    // must not be returned as a body.
    void silenceLongerThanTheTimeoutFailsAsTimedOut_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        const FixtureResponse long_body = FixtureResponse::ok(QByteArray(1000, 'x'), "text/plain");
        QTest::addRow("no answer at all") << FixtureResponse::stall();
        QTest::addRow("headers, then silence") << long_body.stalledAfter(0);
        QTest::addRow("part of the body, then silence") << long_body.stalledAfter(100);
    }

    void silenceLongerThanTheTimeoutFailsAsTimedOut()
    {
        QFETCH(FixtureResponse, response);
        FixtureServer server;
        server.respond("GET", "/slow", response);

        const Outcome outcome = send(requestTo(server.url("/slow"), 300ms));

        QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::TimedOut);
        // The lower bound sits 50 ms under the 300 ms limit because Qt's coarse timers may fire
        // about 5% early, here 15 ms. The upper bound leaves room for a slow machine yet stays
        // below requestTo's default of 10 s, so a client that ignored the short limit and waited
        // that long would fail.
        QVERIFY2(outcome.elapsedMs >= 250, QByteArray::number(outcome.elapsedMs) + " ms: timed out too early");
        QVERIFY2(outcome.elapsedMs < 5000, QByteArray::number(outcome.elapsedMs) + " ms: timed out too late");
    }

    void stopEndsTheSendQuicklyWithCancelled_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        QTest::addColumn<bool>("stopBeforeSending");
        QTest::addRow("stopped before sending") << FixtureResponse::ok("never") << true;
        QTest::addRow("stopped while the server is silent") << FixtureResponse::stall() << false;
        // The 5 s delay lies far beyond the moment of the stop, which comes when the request
        // arrives, so the answer cannot win the race.
        QTest::addRow("stopped during a delayed answer") << FixtureResponse::ok("late").after(5s) << false;
        QTest::addRow("stopped in the middle of the body")
            << FixtureResponse::ok(QByteArray(1000, 'x')).stalledAfter(500) << false;
    }

    void stopEndsTheSendQuicklyWithCancelled()
    {
        QFETCH(FixtureResponse, response);
        QFETCH(bool, stopBeforeSending);
        // Handed to the client as the clock for stopped reads, so the test decides with advance()
        // when their grace is over.
        ManualClock clock;
        FixtureServer server;
        server.respond("GET", "/wait", response);
        std::stop_source stop;
        if (stopBeforeSending)
            stop.request_stop();
        else
            connect(&server, &FixtureServer::requestReceived, this, [&stop] { stop.request_stop(); });

        // The timeout is out of the test's reach: the send can end only through the stop, and must
        // not look like a timeout.
        const Outcome outcome = send(requestTo(server.url("/wait"), 24h), stop.get_token(), &clock);

        QVERIFY2(outcome.cancelled, "expected Cancelled, got " + outcome.describe());
        // A token already stopped must keep the request from going out at all; in the other rows
        // the stop is triggered by the request's arrival, so exactly one is recorded.
        QCOMPARE(server.requests().size(), stopBeforeSending ? 0 : 1);
        // The transfer is gone once the stopped read's grace has passed, not left running.
        clock.advance(URLSessionHTTPClient::stoppedReadGrace);
        QTRY_COMPARE(server.openConnectionCount(), 0);
        // The counter belongs to the class and not to a client object. Waiting for zero keeps a
        // leftover read from disturbing the exact counts in the next test.
        QTRY_COMPARE(URLSessionHTTPClient::stoppedReadsRunning(), 0);
    }

    // A read stopped after it went out (a search overtaken by the next keystroke) ends at once
    // with Cancelled, and its answer is never returned; it finishes unseen, so that its connection
    // serves the next request instead of being closed, unless it runs long or big. A stopped
    // change is aborted: the user stopped it.
    void aStoppedReadFinishesUnseenOnItsConnection_data()
    {
        QTest::addColumn<QByteArray>("method");
        // Marks a request whose method would otherwise count as a change. The GET rows leave it
        // false and are still treated as reads; a POST needs it to be allowed to finish after a
        // stop.
        QTest::addColumn<bool>("onlyReads");
        QTest::addColumn<FixtureResponse>("response");
        // Tells the test to advance the clock past the grace. Where it is false the transfer has
        // to end without that: by its answer, by announcing a body over the size limit, or by
        // being aborted as a change.
        QTest::addColumn<bool>("graceRunsOut");
        QTest::addColumn<bool>("connectionKept");
        const FixtureResponse answer = FixtureResponse::ok(R"([{"id":"overtaken"}])");
        QTest::addRow("answered after the stop") << QByteArray("GET") << false << answer << false << true;
        QTest::addRow("silent past the grace")
            << QByteArray("GET") << false << FixtureResponse::stall() << true << false;
        QTest::addRow("body stalled past the grace") << QByteArray("GET") << false
                                                     << FixtureResponse::ok(QByteArray(1000, 'x')).stalledAfter(500)
                                                     << true << false;
        // Cut as soon as its length is announced, without waiting out the grace.
        QTest::addRow("body longer than a stopped read may take")
            << QByteArray("GET") << false
            << FixtureResponse::ok(QByteArray(URLSessionHTTPClient::stoppedReadBytes + 1, 'x')).stalledAfter(1000)
            << false << false;
        // The same answer as in the first row, but for a POST not marked as a read: the connection
        // closes instead of being kept for the next request.
        QTest::addRow("a stopped change") << QByteArray("POST") << false << answer << false << false;
        // A search sent as a remote call: a POST, but it changes nothing.
        QTest::addRow("a stopped POST that only reads, answered after the stop")
            << QByteArray("POST") << true << answer << false << true;
        QTest::addRow("a stopped POST that only reads, silent past the grace")
            << QByteArray("POST") << true << FixtureResponse::stall() << true << false;
    }

    void aStoppedReadFinishesUnseenOnItsConnection()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, onlyReads);
        QFETCH(FixtureResponse, response);
        QFETCH(bool, graceRunsOut);
        QFETCH(bool, connectionKept);
        ManualClock clock;
        FixtureServer server;
        server.respond(method, "/search", response);
        server.respond("GET", "/next", FixtureResponse::ok("next"));
        // Holding the answers fixes the order: the stop is requested on arrival, the send ends
        // with Cancelled, and only then does releaseAnswers() let the reply out. Otherwise the
        // reply could overtake the stop.
        server.holdAnswers();
        std::stop_source stop;
        connect(&server, &FixtureServer::requestReceived, this, [&stop] { stop.request_stop(); });
        HttpRequest request = requestTo(server.url("/search"), 24h);
        request.method = method;
        request.onlyReads = onlyReads;
        if (method == "POST")
            request.body = QByteArray(R"({"songId":"s"})");

        const Outcome outcome = send(request, stop.get_token(), &clock);

        QVERIFY2(outcome.cancelled, "expected Cancelled, got " + outcome.describe());
        server.releaseAnswers();
        if (graceRunsOut) {
            // Checked without waiting: by the time the send has ended, the read must already be
            // counted as running, or advancing the clock below would prove nothing.
            QCOMPARE(URLSessionHTTPClient::stoppedReadsRunning(), 1);
            clock.advance(URLSessionHTTPClient::stoppedReadGrace);
        }
        // Without the advance, this waits for the read to end by itself. The wait also turns the
        // event loop, which the server and the transfer need to make progress.
        QTRY_COMPARE(URLSessionHTTPClient::stoppedReadsRunning(), 0);
        if (!connectionKept) {
            QTRY_COMPARE(server.openConnectionCount(), 0);
            return;
        }
        // Nothing has been closed at this point: the stopped read took its answer and left the
        // connection idle and open.
        QCOMPARE(server.openConnectionCount(), 1);
        // send() builds a new client, so reuse here also shows that idle connections outlive a
        // client object and serve the next one.
        const Outcome next = send(requestTo(server.url("/next")));
        QVERIFY2(next.result, next.describe());
        QCOMPARE(next.result->body, QByteArray("next"));
        // Counts connections ever made, unlike openConnectionCount(). One connection for two
        // requests means that /next travelled on the one the stopped read had used.
        QCOMPARE(server.connectionCount(), 1);
    }

    // A broken answer must never pass for a response, not even for an error status.
    void brokenAnswersFail_data()
    {
        QTest::addColumn<FixtureResponse>("response");
        QTest::addColumn<TransportError::Kind>("kind");
        // Sixteen bytes are announced, so closedAfter(6) leaves ten missing. The client can notice
        // this only by comparing what arrived with the announced length.
        const FixtureResponse body = FixtureResponse::ok("0123456789abcdef", "text/plain");
        const auto lost = TransportError::Kind::ConnectionLost;
        QTest::addRow("closed without an answer") << FixtureResponse::closeWithoutAnswer() << lost;
        QTest::addRow("closed after the headers") << body.closedAfter(0) << lost;
        QTest::addRow("closed in the middle of the body") << body.closedAfter(6) << lost;
        QTest::addRow("error status closed in the middle of the body")
            << FixtureResponse::withStatus(500, "0123456789abcdef").closedAfter(6) << lost;
        // The text is sent whole but labelled as gzip, so decoding fails while the connection is
        // fine; hence Other and not ConnectionLost.
        QTest::addRow("gzip body that does not inflate")
            << body.withHeader("Content-Encoding", "gzip") << TransportError::Kind::Other;
    }

    void brokenAnswersFail()
    {
        QFETCH(FixtureResponse, response);
        QFETCH(TransportError::Kind, kind);
        FixtureServer server;
        server.respond("GET", "/broken", response);

        // With a 5 s limit, a client that kept waiting after the close would end in TimedOut, and
        // the comparison of kinds would catch it.
        const Outcome outcome = send(requestTo(server.url("/broken"), 5s));

        QVERIFY_TRANSPORT_ERROR(outcome, kind);
        // At least one, not exactly one: a GET changes nothing and may be sent again after a lost
        // connection. Changes are held to exactly one in the next test.
        QVERIFY(server.requests().size() >= 1);
    }

    // A request that changes the server's record and loses its connection before the answer may
    // have been applied: sent again it would apply twice (a toggle undone), so it fails instead.
    void aChangeLostUnansweredIsNotSentAgain_data()
    {
        QTest::addColumn<QByteArray>("method");
        // The kept-alive case is the tempting one: a close before the answer looks like an idle
        // connection that had expired, which HTTP stacks commonly meet by sending the request
        // again on a new one.
        QTest::addColumn<bool>("reusedConnection");
        QTest::addRow("POST on a new connection") << QByteArray("POST") << false;
        QTest::addRow("POST on a kept-alive connection") << QByteArray("POST") << true;
        QTest::addRow("PATCH on a kept-alive connection") << QByteArray("PATCH") << true;
    }

    void aChangeLostUnansweredIsNotSentAgain()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, reusedConnection);
        FixtureServer server;
        server.respond(method, "/warm", FixtureResponse::ok(R"({"ok":true})"));
        server.respond(method, "/toggle", FixtureResponse::closeWithoutAnswer());
        HttpRequest warm = requestTo(server.url("/warm"));
        warm.method = method;
        warm.body = QByteArray(R"({"songId":"s"})");
        // The answered warm-up leaves an open connection behind for the toggle to use. Without it
        // the toggle opens the first connection to this server.
        if (reusedConnection)
            QVERIFY2(send(warm).result, "the first request should be answered");

        HttpRequest toggle = requestTo(server.url("/toggle"));
        toggle.method = method;
        toggle.body = QByteArray(R"({"songId":"s"})");
        const Outcome outcome = send(toggle);

        QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::ConnectionLost);
        // The count on the server is what matters: a second arrival would apply the change twice
        // even if the caller were still told ConnectionLost.
        QCOMPARE(server.requestsTo(method, "/toggle").size(), 1);
        QCOMPARE(server.requestsTo(method, "/toggle").first().body, QByteArray(R"({"songId":"s"})"));
    }

    void refusedConnectionFailsWithCannotConnect()
    {
        const quint16 port = closedPort();
        // Port 0 cannot be connected to, so the test stops here rather than blame the client for a
        // failed setup.
        QVERIFY(port != 0);

        const Outcome outcome = send(requestTo(QUrl(QStringLiteral("http://127.0.0.1:%1/songs").arg(port))));

        QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::CannotConnect);
    }

    // Trust needs both halves: the authority named in the environment and a certificate issued by
    // it. The second row lacks the first half, the third row the second.
    void tlsTrustsOnlyTheAuthorityInTheEnvironment_data()
    {
        QTest::addColumn<FixtureServer::Transport>("transport");
        QTest::addColumn<bool>("trustTestAuthority");
        QTest::addColumn<bool>("succeeds");
        QTest::addRow("test authority, trusted") << FixtureServer::Transport::Tls << true << true;
        QTest::addRow("test authority, not in the environment") << FixtureServer::Transport::Tls << false << false;
        QTest::addRow("another authority") << FixtureServer::Transport::UntrustedTls << true << false;
    }

    void tlsTrustsOnlyTheAuthorityInTheEnvironment()
    {
        QFETCH(FixtureServer::Transport, transport);
        QFETCH(bool, trustTestAuthority);
        QFETCH(bool, succeeds);
        // Set up before the request is sent, so the client finds it in place. The untrusted branch
        // overrides the variable with no value, so that a setting in the tester's own shell cannot
        // change the result.
        ScopedEnvironmentVariable trust = trustTestAuthority
            ? TestCertificateAuthority::trusted().trustThroughEnvironment()
            : ScopedEnvironmentVariable("TUNORA_EXTRA_CA_CERTS", std::nullopt);
        FixtureServer server(transport);
        server.respond("GET", "/secure", FixtureResponse::ok("private"));

        HttpRequest request = requestTo(server.url("/secure"));
        // Gives the failing rows something worth protecting: a request that got through would
        // carry this token to a server whose certificate was not accepted.
        request.setHeader("Authorization", "Bearer secret-token");
        const Outcome outcome = send(request);

        // Makes sure the fixture really speaks TLS; over plain http the succeeding row would pass
        // without testing trust.
        QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));
        if (succeeds) {
            QVERIFY2(outcome.result, outcome.describe());
            QCOMPARE(outcome.result->body, QByteArray("private"));
            QCOMPARE(server.requests().size(), 1);
        } else {
            QVERIFY_TRANSPORT_ERROR(outcome, TransportError::Kind::SecureConnectionFailed);
            // The token never went over a connection the client did not trust.
            QCOMPARE(server.requests().size(), 0);
        }
    }

    void addressesOtherThanHttpAreRefused_data()
    {
        // A data address carries its content in itself, and Qt's network classes can serve it
        // without any server, so a missing check would show up as a successful response. The
        // relative and empty addresses have no scheme at all.
        QTest::addColumn<QUrl>("url");
        QTest::addRow("data") << QUrl("data:text/plain,hello");
        QTest::addRow("ftp") << QUrl("ftp://127.0.0.1:21/songs.json");
        QTest::addRow("relative") << QUrl("rest/v1/songs");
        QTest::addRow("empty") << QUrl();
    }

    void addressesOtherThanHttpAreRefused()
    {
        QFETCH(QUrl, url);
        const Outcome outcome = send(requestTo(url));
        QVERIFY2(outcome.catalogError, "expected CatalogError, got " + outcome.describe());
        // The refusal is a CatalogError and not a TransportError: the address is rejected for what
        // it is, not for a connection that failed.
        QCOMPARE(*outcome.catalogError, CatalogError::invalidResponse());
    }

    void fileAddressIsRefusedWithoutReadingIt()
    {
        QTemporaryFile file;
        // The file gets its name on opening. Closing it writes out the content but keeps it on
        // disk until the object is destroyed, so a client that did read it would return "secret".
        QVERIFY(file.open());
        file.write("secret");
        file.close();

        // The second form spells the scheme in capitals. Schemes are case-insensitive, so the
        // refusal must not hinge on the spelling.
        for (const QUrl &url : {QUrl::fromLocalFile(file.fileName()), QUrl("FILE://" + file.fileName())}) {
            const Outcome outcome = send(requestTo(url));
            QVERIFY2(outcome.catalogError, "expected CatalogError, got " + outcome.describe());
            QCOMPARE(*outcome.catalogError, CatalogError::invalidResponse());
        }
    }

    // Proves overlap by counting and not by timing: with the answers held back, three requests can
    // be waiting at the server only if none of the sends depends on another's reply.
    void parallelSendsDoNotWaitForEachOther()
    {
        FixtureServer server;
        server.respond("GET", "/slow", FixtureResponse::ok("done"));
        server.holdAnswers();

        // Tasks start at once; awaiting them in turn still lets all three run together.
        QCoro::Task<Outcome> first = attempt(requestTo(server.url("/slow?n=1")), {});
        QCoro::Task<Outcome> second = attempt(requestTo(server.url("/slow?n=2")), {});
        QCoro::Task<Outcome> third = attempt(requestTo(server.url("/slow?n=3")), {});
        // All three reach the server while none is answered: no send waits for another's answer.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldAnswerCount(), 3, 30000);
        server.releaseAnswers();
        // A braced list is evaluated from left to right, so the tasks are awaited in order. While
        // the first is awaited the event loop serves the other two as well, and a task that has
        // already finished returns its outcome at once.
        const QList<Outcome> outcomes{QCoro::waitFor(std::move(first)), QCoro::waitFor(std::move(second)),
                                      QCoro::waitFor(std::move(third))};

        for (const Outcome &outcome : outcomes) {
            QVERIFY2(outcome.result, outcome.describe());
            QCOMPARE(outcome.result->body, QByteArray("done"));
        }
        // Three requests in flight together took three connections; two would mean that one
        // request had waited for an earlier one to free its connection.
        QCOMPARE(server.connectionCount(), 3);
    }

    // Qt's HTTP thread waits on the thread that owns its manager for every new TLS connection:
    // a caller busy drawing its first frame would hold each connection up in turn.
    void aSecureConnectionOpensWhileTheCallerIsBusy()
    {
        // The trust is in place before the server or the request exists, and as the first local it
        // is also the last to be undone.
        const ScopedEnvironmentVariable trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        QThread serverThread;
        serverThread.start();
        // Created without a parent, because Qt does not move objects that have one to another
        // thread. The answer and the signal connection are set up before the move, while this
        // thread still owns the server.
        auto *server = new FixtureServer(FixtureServer::Transport::Tls);
        server->respond("GET", "/busy", FixtureResponse::ok("answered"));
        // Declared before the scope guard and so destroyed after it: the server, whose signal uses
        // the semaphore, is deleted first.
        QSemaphore received;
        // The direct connection releases the semaphore in the thread that emits the signal,
        // without needing an event loop here. QSemaphore may be used across threads.
        connect(server, &FixtureServer::requestReceived, server, [&received] { received.release(); },
                Qt::DirectConnection);
        server->moveToThread(&serverThread);
        // Runs on every way out, including a failed check. The server has to be deleted in its own
        // thread while that thread's event loop still turns; only then may the loop quit. The wait
        // is needed because destroying a QThread that is still running aborts the program.
        const auto stopServer = qScopeGuard([&] {
            QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
        });

        // The coroutine runs at once up to its first suspension, so the request is already under
        // way when this thread blocks on the semaphore.
        QCoro::Task<Outcome> sending = attempt(requestTo(server->url("/busy")), {});
        // This thread turns no event loop until the whole request has reached the server.
        QVERIFY2(received.tryAcquire(1, 60000), "the request waited for the calling thread");
        // Only from here on does this thread handle events again, which lets the coroutine resume
        // and deliver the answer.
        const Outcome outcome = QCoro::waitFor(std::move(sending));
        QVERIFY2(outcome.result, outcome.describe());
        QCOMPARE(outcome.result->body, QByteArray("answered"));
    }
};

// Runs the tests under a QCoreApplication, which gives the waits their event loop without needing
// a display. The moc output is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"

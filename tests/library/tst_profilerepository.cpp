/*
 * Runs the web profile repository against a local fixture server and checks both directions: the
 * request an operation sends, and the value or error an answer turns into. A table maps each
 * operation's name to its method, its path and a coroutine that yields text, so most data rows
 * need only a name and strings. init builds a new server, recording client and signed-in session
 * before each row, which is why tests can look at the first recorded request and expect a count of
 * one. The answer has to be registered with respond before the operation runs.
 */
#include "../catalog/CatalogTestSupport.h"
#include "ScriptedAuthSession.h"

#include "FixtureServer.h"
#include "StrictJsonWriter.h"
#include "WebProfileRepository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

const QByteArray summaryBody =
    R"({"profile":{"id":"p1","email":"ann@example.org"},"counts":{"likes":1,"saves":0,"playlists":0},)"
    R"("likedSongs":[{"created_at":"t1","song":{"id":"s1","title":"One","slug":"one"}}],"savedSongs":[],"playlists":[]})";
const QByteArray preferenceBody = R"({"subscribed":true,"promptCompleted":true,"syncStatus":"synced"})";

// What the server should see of an operation, and how to carry it out. run yields bytes whatever
// the repository method returns, so methods with different result types fit into one table.
struct Operation {
    QByteArray method;
    QString path;
    std::function<QCoro::Task<QByteArray>(WebProfileRepository &)> run;
};

// Each operation with what it asks of the server; its value is written out as JSON to compare.
const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> all{
        {"fetchSummary", {"GET", "/api/library/summary", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             co_return StrictJsonWriter::write(co_await r.fetchSummary());
         }}},
        {"setName", {"POST", "/api/user/set-name", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             // setName has no value to return, so "done" stands for finishing without an
             // exception.
             co_await r.setName(QStringLiteral("Ann"), QStringLiteral("Lee"));
             co_return QByteArray("done");
         }}},
        {"sendName", {"POST", "/api/user/set-name", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             // The answer comes back whole, and status and body are joined with a space: a 500
             // with the body oops gives "500 oops". The two spaces in the name are there to show
             // that this path leaves it as it is.
             const HttpResult answer = co_await r.sendName(QStringLiteral("Ann  Lee"), 15s);
             co_return QByteArray::number(answer.response.statusCode) + ' ' + answer.body;
         }}},
        {"followedArtists", {"GET", "/api/library/followed-artists", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             co_return StrictJsonWriter::write(co_await r.followedArtists());
         }}},
        {"listeningHistory", {"GET", "/api/listening-history", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             // The 50 reappears as limit=50 in the request rows; change both together.
             co_return StrictJsonWriter::write(co_await r.listeningHistory(50));
         }}},
        {"newsEmailPreference", {"GET", "/api/user/news-email-preference", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             co_return StrictJsonWriter::write(co_await r.newsEmailPreference());
         }}},
        {"updateNewsEmailPreference", {"PATCH", "/api/user/news-email-preference", [](WebProfileRepository &r) -> QCoro::Task<QByteArray> {
             // The source "profile" decides the promptCompleted value sent, so the expected body
             // in buildsEachRequest_data depends on it.
             co_return StrictJsonWriter::write(co_await r.updateNewsEmailPreference(true, QStringLiteral("profile")));
         }}},
    };
    return all;
}

// A value's JSON, or the error's short name.
QString outcomeText(const Outcome<QByteArray> &outcome)
{
    // A value wins over an error. The "error: " prefix is also what readsAnswers goes by to tell
    // the two apart.
    return outcome.value ? QString::fromUtf8(*outcome.value) : "error: " + errorName(outcome.error);
}

} // namespace

class ProfileRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureServer> m_server;
    std::shared_ptr<RecordingHTTPClient> m_client;
    std::shared_ptr<ScriptedAuthSession> m_auth;

    // For tests that pass arguments of their own instead of going through the table. The session
    // and the client are shared, so changes made through m_auth and m_client reach a repository
    // that already exists.
    WebProfileRepository repository() { return WebProfileRepository(m_server->baseUrl(), m_auth, m_client); }

    Outcome<QByteArray> run(const QString &name)
    {
        WebProfileRepository repository(m_server->url("/"), m_auth, m_client);
        // The name is qualified because this member function hides the namespace's run. That one
        // hands back a finished outcome rather than a task, so the local repository outlives the
        // coroutine that refers to it.
        return tunora::test::run([&] { return operations().value(name).run(repository); });
    }

private Q_SLOTS:
    // Qt Test calls this before every data row, so recorded requests, registered answers and a
    // changed token do not carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<FixtureServer>();
        m_client = std::make_shared<RecordingHTTPClient>();
        m_auth = ScriptedAuthSession::signedIn(QStringLiteral("tok-1"));
    }

    void buildsEachRequest_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::chrono::milliseconds>("timeout");
        QTest::addRow("summary") << "fetchSummary" << summaryBody << QByteArray() << QByteArray() << 15000ms;
        // The joined name is sent as {"name":"Ann Lee"}. setName runs with 60 seconds, whereas
        // sendName in the next row uses the 15 seconds that the table passes to it.
        QTest::addRow("name") << "setName" << QByteArray() << QByteArray() << QByteArray(R"({"name":"Ann Lee"})") << 60000ms;
        QTest::addRow("name as typed") << "sendName" << QByteArray() << QByteArray() << QByteArray(R"({"name":"Ann  Lee"})")
                                       << 15000ms;
        QTest::addRow("followed") << "followedArtists" << QByteArray(R"({"items":[]})") << QByteArray() << QByteArray() << 15000ms;
        QTest::addRow("history") << "listeningHistory" << QByteArray(R"({"history":[]})") << QByteArray("limit=50")
                                 << QByteArray() << 15000ms;
        QTest::addRow("preference") << "newsEmailPreference" << preferenceBody << QByteArray() << QByteArray() << 60000ms;
        // promptCompleted is false because the table uses the source "profile";
        // marksThePromptCompleted covers the other sources.
        QTest::addRow("preference update") << "updateNewsEmailPreference" << preferenceBody << QByteArray()
                                           << QByteArray(R"({"subscribed":true,"source":"profile","promptCompleted":false})")
                                           << 60000ms;
    }

    void buildsEachRequest()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        QFETCH(std::chrono::milliseconds, timeout);
        // On a const QHash, operator[] returns a copy, and the reference keeps that copy alive to
        // the end of the function. A name missing from the table would give an Operation with an
        // empty method, path and run.
        const Operation &op = operations()[operation];
        m_server->respond(op.method, op.path, FixtureResponse::ok(answer));

        const auto outcome = run(operation);

        QVERIFY2(!outcome.error, outcome.describe());
        // Guards the call to first() below, which must not be made on an empty list.
        QCOMPARE(m_server->requests().size(), 1);
        const RecordedRequest &sent = m_server->requests().first();
        QCOMPARE(sent.method, op.method);
        QCOMPARE(sent.path, op.path);
        QCOMPARE(sent.query, query);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY2(!sent.hasHeader("Accept"), "no Accept header");
        // An empty column means that no body may be sent, and then no Content-Type either.
        if (body.isEmpty()) {
            QVERIFY(sent.body.isEmpty());
            QVERIFY(!sent.hasHeader("Content-Type"));
        } else {
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
            // Compares parsed objects, so the order of keys and the spacing do not matter. Spaces
            // inside the name do, since they are part of a value.
            QCOMPARE(QJsonDocument::fromJson(sent.body).object(), QJsonDocument::fromJson(body).object());
        }
        // The timeout never reaches the server, so it is read from the request that the client
        // recorded.
        QCOMPARE(m_client->requests.first().timeout, timeout);
    }

    void joinsTheName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("name");
        // The parts are joined with a space and the result is trimmed: " Ann " and an empty last
        // name give " Ann  ", then "Ann".
        QTest::addRow("spaces around the first, no last") << " Ann " << "" << "Ann";
        QTest::addRow("inner spaces stay") << "Mary  Ann" << "Lee" << "Mary  Ann Lee";
        // Only the outer ends are trimmed, not each part: "Ann ", the joining space and " Lee"
        // leave three spaces in the middle.
        QTest::addRow("inner ends stay") << "Ann " << " Lee" << "Ann   Lee";
        // Two spaces, the joining space and a tab trim down to nothing, and the request still goes
        // out with an empty name.
        QTest::addRow("both blank is still sent") << "  " << "\t" << "";
        // Trimming takes off the joining space and stops at the line break. QString::trimmed would
        // remove the line break too, so it could not replace the trimming used here.
        QTest::addRow("a line break is not trimmed") << "Ann\n" << "" << "Ann\n";
        QTest::addRow("a no-break space is") << u"\u00a0Ann"_qs << "" << "Ann";
    }

    void joinsTheName()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, name);
        m_server->respond("POST", "/api/user/set-name", FixtureResponse::withStatus(204));
        // Without this-> the name would refer to the variable being declared, which is already in
        // scope in its own initializer.
        auto repository = this->repository();

        // setName yields nothing, so the wrapper returns true to give the outcome a value. The
        // lambda captures by reference, which holds because run finishes before the locals go
        // away.
        const auto outcome = tunora::test::run([&]() -> QCoro::Task<bool> {
            co_await repository.setName(first, last);
            co_return true;
        });

        QVERIFY2(!outcome.error, outcome.describe());
        QCOMPARE(QJsonDocument::fromJson(m_server->requests().first().body).object(), QJsonObject({{"name", name}}));
    }

    // How an answer or a missing one ends each operation.
    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QString>("expected");
        // This row and the next mark the upper edge of success: a 204 without a body is fine, a
        // 300 is already an error.
        QTest::addRow("name 204") << "setName" << FixtureResponse::withStatus(204) << "done";
        QTest::addRow("name 300") << "setName" << FixtureResponse::withStatus(300) << "error: server(300)";
        // The dialog's request hands every answer back for it to read.
        QTest::addRow("name as typed, 500") << "sendName" << FixtureResponse::withStatus(500, "oops") << "500 oops";
        QTest::addRow("name as typed, stalled") << "sendName" << FixtureResponse::stall() << "error: TimedOut";
        // The body is a readable summary, so the error can only come from the status: it is judged
        // before the content.
        QTest::addRow("summary 401") << "fetchSummary" << FixtureResponse::withStatus(401, summaryBody) << "error: server(401)";
        QTest::addRow("summary 500") << "fetchSummary" << FixtureResponse::withStatus(500) << "error: server(500)";
        QTest::addRow("summary stalled") << "fetchSummary" << FixtureResponse::stall() << "error: TimedOut";
        QTest::addRow("summary not JSON") << "fetchSummary" << FixtureResponse::ok("<html>") << "error: invalidResponse";
        QTest::addRow("followed unreadable") << "followedArtists" << FixtureResponse::ok(R"({"items":3})")
                                             << "error: invalidResponse";
        QTest::addRow("preference unreadable") << "newsEmailPreference" << FixtureResponse::ok(R"({"subscribed":true})")
                                               << "error: invalidResponse";
        QTest::addRow("history 500") << "listeningHistory" << FixtureResponse::withStatus(500) << "error: server(500)";
        // The history is more forgiving than the other reads: an answer that cannot be read, or
        // lacks its list, gives an empty list. A failing status is still an error, as the row
        // above shows.
        QTest::addRow("history not JSON") << "listeningHistory" << FixtureResponse::ok("nope") << "[]";
        QTest::addRow("history without its list") << "listeningHistory" << FixtureResponse::ok(R"({"total":3})") << "[]";
    }

    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(FixtureResponse, answer);
        QFETCH(QString, expected);
        const Operation &op = operations()[operation];
        m_server->respond(op.method, op.path, answer);
        // Set before the run, so that a row with a stalled answer times out after half a second
        // instead of the 15 seconds these operations ask for.
        if (answer.stalls())
            m_client->shortenedTimeout = 500ms;

        QCOMPARE(outcomeText(run(operation)), expected);
        // One request even after an error status or a timeout: a failed operation is not repeated.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QByteArray>("sentAuthorization"); // empty: nothing is sent
        const QString unauthorized = QStringLiteral("Sign in to see your recommendations.");
        for (const QString &name : operations().keys()) {
            // nullopt is a session without a token. None of the operations may contact the server
            // then.
            QTest::addRow("%s signed out", qPrintable(name)) << name << std::optional<QString>() << QByteArray();
            // The two preference operations and sendName treat an empty token like a missing one.
            // The other four send it, which gives "Bearer " with nothing after it. QString()
            // inside the optional still counts as a value, so this differs from the signed-out
            // row.
            const bool refusesEmpty = name.contains(u"EmailPreference") || name == u"sendName";
            QTest::addRow("%s empty token", qPrintable(name))
                << name << std::optional<QString>(QString()) << (refusesEmpty ? QByteArray() : QByteArray("Bearer "));
        }
    }

    void tokens()
    {
        QFETCH(QString, operation);
        QFETCH(std::optional<QString>, token);
        QFETCH(QByteArray, sentAuthorization);
        m_auth->token = token;
        const Operation &op = operations()[operation];
        // What does get through is answered with 401, so a request refused by the server and one
        // refused before sending end in different errors.
        m_server->respond(op.method, op.path, FixtureResponse::withStatus(401));

        const auto outcome = run(operation);

        if (sentAuthorization.isEmpty()) {
            QCOMPARE(outcomeText(outcome), "error: Sign in to see your recommendations.");
            QVERIFY(m_server->requests().isEmpty());
        } else {
            // The server's 401 must show up as a status error, not as the sign-in message used
            // when nothing was sent.
            QCOMPARE(outcomeText(outcome), "error: server(401)");
            // The wire drops a header value's trailing space; the built request still has it.
            QCOMPARE(m_client->requests.first().header("Authorization"), sentAuthorization);
        }
    }

    void readsAnswers_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // The lists are found under their snake_case names too, but then the entry's created_at
        // reads as an empty string and the song's cover_url is left out. The row pins that result.
        QTest::addRow("summary in snake_case without playlists")
            << "fetchSummary"
            << QByteArray(R"({"profile":{"id":"p1","email":"e"},"counts":{"likes":1,"saves":0,"playlists":0},)"
                          R"("liked_songs":[{"created_at":"t1","song":{"id":"s1","title":"T","slug":"s","cover_url":"c"}}],)"
                          R"("saved_songs":[],"playlists":[]})")
            << R"({"profile":{"id":"p1","email":"e"},"counts":{"likes":1,"saves":0,"playlists":0},)"
               R"("likedSongs":[{"created_at":"","song":{"id":"s1","title":"T","slug":"s"}}],"savedSongs":[],"playlists":[]})";
        // A playlist with these same fields reads well beside camelCase list names. Beside
        // snake_case ones it makes the whole answer invalid.
        QTest::addRow("summary in snake_case with a playlist")
            << "fetchSummary"
            << QByteArray(R"({"profile":{"id":"p1","email":"e"},"counts":{"likes":0,"saves":0,"playlists":1},)"
                          R"("liked_songs":[],"saved_songs":[],"playlists":[{"id":"x","name":"n","is_public":true,)"
                          R"("created_at":"c","updated_at":"u"}]})")
            << "error: invalidResponse";
        // The first item has no artist and is skipped. An avatar that is not a URL is left out,
        // and null or missing lists become empty ones, so a2 still appears.
        QTest::addRow("followed artists")
            << "followedArtists"
            << QByteArray(R"({"items":[{"artist_id":"a0"},)"
                          R"({"artist_id":"a1","artist":{"id":"a1","name":"Meddy","slug":"meddy","bio":"b",)"
                          R"("avatar_url":"https://img.example/a.jpg","genres":["Pop"],"languages":["rw"]}},)"
                          R"({"artist":{"id":"a2","name":"Kim","slug":"kim","avatar_url":"not a url","genres":null}}]})")
            << R"([{"id":"a1","name":"Meddy","slug":"meddy","bio":"b","avatarURL":"https://img.example/a.jpg",)"
               R"("genres":["Pop"],"languages":["rw"],"socialLinks":[]},)"
               R"({"id":"a2","name":"Kim","slug":"kim","genres":[],"languages":[],"socialLinks":[]}])";
        // An artist with a slug takes it as the id as well, so "kim" appears twice; one without a
        // slug keeps the name alone. Counts and the lyrics flag missing from a row become 0 and
        // false.
        QTest::addRow("history rows")
            << "listeningHistory"
            << QByteArray(R"({"history":[{"id":"s1","title":"One","slug":"one","cover_url":"https://img.example/1.jpg",)"
                          R"("artist":{"name":"Meddy"}},{"id":"s2","title":"Two","slug":"two","artist":{"name":"Kim","slug":"kim"}},)"
                          R"({"id":"s3","title":"Three","slug":"three"}],"total":3})")
            << R"([{"id":"s1","slug":"one","title":"One","artist":{"name":"Meddy"},"coverURL":"https://img.example/1.jpg",)"
               R"("playCount":0,"viewCount":0,"hasLyrics":false},)"
               R"({"id":"s2","slug":"two","title":"Two","artist":{"id":"kim","name":"Kim","slug":"kim"},"playCount":0,)"
               R"("viewCount":0,"hasLyrics":false},{"id":"s3","slug":"three","title":"Three","playCount":0,"viewCount":0,"hasLyrics":false}])";
    }

    void readsAnswers()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        const Operation &op = operations()[operation];
        m_server->respond(op.method, op.path, FixtureResponse::ok(answer));

        const QString got = outcomeText(run(operation));
        // Error texts are not JSON and are compared as they are. Values are compared parsed, so
        // key order is free; an unexpected error text would parse to a null document and still
        // fail the row.
        if (expected.startsWith(u"error"))
            QCOMPARE(got, expected);
        else
            QCOMPARE(QJsonDocument::fromJson(got.toUtf8()), QJsonDocument::fromJson(expected.toUtf8()));
    }

    void marksThePromptCompleted_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("promptCompleted");
        // Only "signup" and "prompt" set the flag among these sources. The match is
        // case-sensitive, so "Signup" ends up with false like "profile".
        QTest::addRow("signup") << "signup" << true;
        QTest::addRow("prompt") << "prompt" << true;
        QTest::addRow("profile") << "profile" << false;
        QTest::addRow("Signup") << "Signup" << false;
    }

    void marksThePromptCompleted()
    {
        QFETCH(QString, source);
        QFETCH(bool, promptCompleted);
        m_server->respond("PATCH", "/api/user/news-email-preference", FixtureResponse::ok(preferenceBody));
        auto repository = this->repository();

        const auto outcome = tunora::test::run([&] { return repository.updateNewsEmailPreference(false, source); });

        QVERIFY2(!outcome.error, outcome.describe());
        const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
        // Comparing the whole object also rules out extra keys, and shows that the source goes out
        // exactly as it was given.
        QCOMPARE(sent, QJsonObject({{"subscribed", false}, {"source", source}, {"promptCompleted", promptCompleted}}));
    }

    void limitIsPassedUnchanged_data()
    {
        QTest::addColumn<qint64>("limit");
        // Zero, a negative number and a large one are neither refused nor clamped: -3 is sent as
        // limit=-3.
        QTest::newRow("0") << qint64(0);
        QTest::newRow("-3") << qint64(-3);
        QTest::newRow("500") << qint64(500);
    }

    void limitIsPassedUnchanged()
    {
        QFETCH(qint64, limit);
        m_server->respond("GET", "/api/listening-history", FixtureResponse::ok(R"({"history":[]})"));
        auto repository = this->repository();
        const auto outcome = tunora::test::run([&] { return repository.listeningHistory(limit); });
        QVERIFY2(!outcome.error, outcome.describe());
        QCOMPARE(m_server->requests().first().query, "limit=" + QByteArray::number(limit));
    }
};

QTEST_GUILESS_MAIN(ProfileRepositoryTest)
#include "tst_profilerepository.moc"

/*
 * Drives WorkerRecommendationsRepository over HTTP and checks both directions: the requests it
 * builds for recommendations and mixes, and how answers become songs, error kinds or exceptions. A
 * test scripts an answer on a FixtureServer and awaits one repository call through run, which
 * folds the returned value or the thrown error into an Outcome. It then compares that Outcome and
 * the recorded requests with what is expected. One test works a layer higher and loads the
 * recommendation section through MusicLibrary, where a failure ends up as a load state.
 */
#include "../catalog/CatalogRows.h"
#include "ClosedPort.h"
#include "FixtureServer.h"
#include "MusicLibrary.h"
#include "RecommendationsError.h"
#include "ScriptedAuthSession.h"
#include "SignedOutAuthSession.h"
#include "SupabaseCatalogRepository.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WorkerRecommendationsRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <tuple>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// These types are columns of the test tables below, so Qt's meta-type system has to know them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)
Q_DECLARE_METATYPE(tunora::RecommendationsError::Kind)
Q_DECLARE_METATYPE(std::shared_ptr<tunora::AuthSession>)

namespace {

// What one call ended with.
template<typename T>
struct Outcome {
    // Set only when the call returned normally; the other members then keep their defaults.
    std::optional<T> value;
    // Filled by a RecommendationsError alone. Transport and session failures have flags of their
    // own, so a test can tell an error of the repository from one that merely passed through it.
    std::optional<RecommendationsError::Kind> error;
    // The text of whichever error was caught; stays empty after a value or a cancellation.
    QString errorText;
    bool transportFailed = false;
    bool authFailed = false;
    bool cancelled = false;

    // Supplies the message for QVERIFY2, so a failed expectation says how the call really ended. A
    // value and a cancellation are tested first because neither has an error text.
    QByteArray describe() const
    {
        if (value)
            return "a value";
        if (cancelled)
            return "Cancelled";
        return "error: " + errorText.toUtf8();
    }
};

// Blocks until the task has ended, while waitFor runs an event loop that lets replies and timers
// through. Exceptions of types not listed below are not folded into the outcome and leave this
// function.
template<typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    // The coroutine uses the lambda's captures after it has been suspended, so the lambda object
    // must outlive it. It does: the temporary lives until the end of this statement, and waitFor
    // returns only when the coroutine is done.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await std::move(task);
        } catch (const RecommendationsError &error) {
            outcome.error = error.kind();
            outcome.errorText = error.userFacingText();
        } catch (const TransportError &error) {
            outcome.transportFailed = true;
            outcome.errorText = error.userFacingText();
        } catch (const AuthClientFailure &error) {
            outcome.authFailed = true;
            outcome.errorText = error.userFacingText();
        } catch (const Cancelled &) {
            outcome.cancelled = true;
        }
    }());
    return outcome;
}

// Slug and title follow from the id: "s1" gives "slug-s1" and "Title s1". No other members are
// present, so such a song also shows that the rest may be missing.
QByteArray songJson(const QString &id)
{
    return QStringLiteral(R"({"id":"%1","slug":"slug-%1","title":"Title %1"})").arg(id).toUtf8();
}

// Songs and source are inserted as raw JSON, which is why the source brings its own quotes. Tests
// can thus place one faulty part in an otherwise good answer.
QByteArray recommendationsAnswer(const QList<QByteArray> &songs = {songJson("s1")},
                                 const QByteArray &source = "\"gemini\"")
{
    QByteArray body = R"({"recommendationId":"rec-1","source":)" + source + R"(,"songs":[)";
    // The comma goes in front of each song but the first, so an empty list gives a valid empty
    // array.
    for (qsizetype i = 0; i < songs.size(); ++i)
        body += (i ? "," : "") + songs[i];
    return body + "]}";
}

// The ids here are fixed and differ from the mix ids the tests send, so an id echoed from the
// request cannot pass for the answered one.
QByteArray mixAnswer(const QList<QByteArray> &songs = {songJson("s1")})
{
    QByteArray body = R"({"mixId":"mix-9","recommendationId":"rec-2","source":"local_reasoning","cycleReset":true,"songs":[)";
    for (qsizetype i = 0; i < songs.size(); ++i)
        body += (i ? "," : "") + songs[i];
    return body + "]}";
}

// A body that does not parse gives an empty object, which then fails the comparison of members.
QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The second argument is a count, not an end: idList(5, 10) gives r5 to r14.
QStringList idList(int first, int count)
{
    QStringList ids;
    for (int i = first; i < first + count; ++i)
        ids << QStringLiteral("r%1").arg(i);
    return ids;
}

QJsonArray jsonArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

} // namespace

class TestRecommendations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recommendationsAskForAClampedCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("sent");
        // The rows pin the range 1 to 50: values below it become 1, values above it 50.
        QTest::addRow("12") << qint64(12) << QByteArray("12");
        QTest::addRow("0 gives 1") << qint64(0) << QByteArray("1");
        QTest::addRow("-5 gives 1") << qint64(-5) << QByteArray("1");
        QTest::addRow("50 stays") << qint64(50) << QByteArray("50");
        QTest::addRow("500 gives 50") << qint64(500) << QByteArray("50");
        // The low 32 bits of 1 << 40 are all zero. A count narrowed to int before clamping would
        // become 0 and then 1, so 50 is reached only if the full value is clamped.
        QTest::addRow("beyond 32 bits gives 50") << (qint64(1) << 40) << QByteArray("50");
    }

    void recommendationsAskForAClampedCount()
    {
        QFETCH(qint64, count);
        QFETCH(QByteArray, sent);
        FixtureServer server;
        // The route is registered without a query, while the recorded target checked below
        // includes it.
        server.respond("GET", "/v1/recommendations", FixtureResponse::ok(recommendationsAnswer()));
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn("tok-1"));

        const auto outcome = run(repository.recommendations(count));

        QVERIFY2(outcome.value, outcome.describe());
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, "/v1/recommendations?count=" + sent);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(request.body.isEmpty());
    }

    // The worker may sit under a path of its host; its routes go below that path.
    void routesGoBelowTheBasePath()
    {
        FixtureServer server;
        server.respond("GET", "/worker/v1/recommendations", FixtureResponse::ok(recommendationsAnswer()));
        server.respond("POST", "/worker/v1/mix", FixtureResponse::ok(mixAnswer()));
        // Resolving "/v1/mix" as an absolute path would lose "/worker", and plain joining to this
        // base would double the slash. The exact targets below rule out both.
        WorkerRecommendationsRepository repository(server.url("/worker/"), ScriptedAuthSession::signedIn());

        QVERIFY(run(repository.recommendations(12)).value);
        QVERIFY(run(repository.mix(std::nullopt, "seed", "current", {}, {}, 12)).value);
        QCOMPARE(server.requests().size(), 2);
        // Each call was awaited before the next began, so the requests are recorded in the order
        // of the calls.
        QCOMPARE(server.requests().at(0).target, QByteArray("/worker/v1/recommendations?count=12"));
        QCOMPARE(server.requests().at(1).target, QByteArray("/worker/v1/mix"));
    }

    void mixSendsItsRequestBody_data()
    {
        QTest::addColumn<std::optional<QString>>("mixID");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("sentRecent");
        QTest::addColumn<qint64>("sentCount");

        // 250 ids, r100 to r349: far beyond the 10 that recent ids are cut to, so a limit wrongly
        // shared between the two lists would show.
        const QStringList manyExcluded = idList(100, 250);
        QTest::addRow("a new mix has no mixId member")
            << std::optional<QString>() << QStringList{"a", "b"} << QStringList{"r1"} << qint64(12)
            << QStringList{"r1"} << qint64(12);
        QTest::addRow("a running mix sends its id")
            << std::optional<QString>("mix-7") << QStringList{} << QStringList{} << qint64(12) << QStringList{}
            << qint64(12);
        // r1 to r14 go in, and the last ten are r5 to r14. They keep their order, so taking the
        // first ten or reversing the list fails.
        QTest::addRow("14 recent ids send the last 10 in order")
            << std::optional<QString>() << QStringList{} << idList(1, 14) << qint64(12) << idList(5, 10) << qint64(12);
        QTest::addRow("3 recent ids send all 3")
            << std::optional<QString>() << QStringList{} << idList(1, 3) << qint64(12) << idList(1, 3) << qint64(12);
        QTest::addRow("every excluded id goes out")
            << std::optional<QString>() << manyExcluded << QStringList{} << qint64(12) << QStringList{} << qint64(12);
        // A mix takes a count from 1 to 20, a narrower range than the 50 of the plain
        // recommendations.
        QTest::addRow("count 0 sends 1") << std::optional<QString>() << QStringList{} << QStringList{} << qint64(0)
                                         << QStringList{} << qint64(1);
        QTest::addRow("count 99 sends 20") << std::optional<QString>() << QStringList{} << QStringList{}
                                           << qint64(99) << QStringList{} << qint64(20);
        QTest::addRow("count -3 sends 1") << std::optional<QString>() << QStringList{} << QStringList{}
                                          << qint64(-3) << QStringList{} << qint64(1);
    }

    void mixSendsItsRequestBody()
    {
        QFETCH(std::optional<QString>, mixID);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, recent);
        QFETCH(qint64, count);
        QFETCH(QStringList, sentRecent);
        QFETCH(qint64, sentCount);
        FixtureServer server;
        server.respond("POST", "/v1/mix", FixtureResponse::ok(mixAnswer()));
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn("tok-2"));

        const auto outcome = run(repository.mix(mixID, "seed-1", "current-1", excluded, recent, count));

        QVERIFY2(outcome.value, outcome.describe());
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/mix"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-2"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));

        // Recent ids and count come from the "sent" columns because the repository may shorten or
        // clamp them. The excluded ids are expected exactly as passed in.
        QJsonObject expected{
            {"seedSongId", "seed-1"},
            {"currentSongId", "current-1"},
            {"excludeSongIds", jsonArray(excluded)},
            {"recentSongIds", jsonArray(sentRecent)},
            {"count", sentCount},
        };
        // The member is added for a running mix only. Objects are compared as a whole, so a null
        // mixId would not equal a missing one.
        if (mixID)
            expected.insert("mixId", *mixID);
        // Compact, with exactly these members (no null "mixId").
        QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body);
        // QJsonObject equality ignores the order of members, so only names and values matter.
        QCOMPARE(bodyOf(request), expected);
    }

    void answersMapToSongs()
    {
        FixtureServer server;
        // moc cannot read raw strings that span lines: each line is a literal of its own.
        const QByteArray full =
            R"({"id": "s1", "slug": "umutima", "title": "Umutima", "album": "Ubuntu",)"
            R"("primaryGenre": "Afrobeat", "secondaryGenre": "Gospel", "releaseDate": "2024-03-01",)"
            R"("duration": 215.5, "previewStartSeconds": 30, "previewDurationSeconds": 29.5,)"
            R"("coverUrl": "https://res.cloudinary.com/demo/image/upload/c.jpg",)"
            R"("audioUrl": "https://cdn.example.org/s1.mp3", "playCount": 1200, "viewCount": 34,)"
            R"("artist": {"id": "a1", "name": "Meddy", "slug": "meddy"},)"
            R"("lyricsVideoUrl": "https://www.youtube.com/watch?v=x", "hasLyrics": true})";
        // Gaps and oddities that must not spoil an answer: an unusable cover address is dropped, a
        // null artist counts as none, and both a null play count and a missing view count become
        // 0.
        const QByteArray bare = R"({"id": "s2", "slug": "two", "title": "Two", "coverUrl": "http://exa mple/%zz",)"
                                R"("artist": null, "playCount": null})";
        // The full and the bare song share one answer, so the test also shows that the order of
        // songs is kept.
        server.respond("GET", "/v1/recommendations",
                       FixtureResponse::ok(recommendationsAnswer({full, bare}, "\"supabase_fallback\"")));
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());

        const auto outcome = run(repository.recommendations(12));

        QVERIFY2(outcome.value, outcome.describe());
        const RecommendedCatalog &catalog = *outcome.value;
        QCOMPARE(catalog.recommendationID, QString("rec-1"));
        QCOMPARE(catalog.source, RecommendationSource::supabaseFallback);
        QCOMPARE(catalog.songs.size(), 2);
        // umutima() supplies the base song, and the members set below adapt it to what this answer
        // should give.
        Song expectedFull = umutima();
        expectedFull.coverURL = QUrl("https://res.cloudinary.com/demo/image/upload/c.jpg");
        expectedFull.playCount = 1200;
        expectedFull.viewCount = 34;
        // What the worker says of lyrics is not taken.
        expectedFull.lyricsVideoUrl = std::nullopt;
        expectedFull.hasLyrics = false;
        QCOMPARE(catalog.songs.at(0), expectedFull);
        const Song expectedBare{.id = "s2", .slug = "two", .title = "Two", .playCount = 0, .viewCount = 0};
        QCOMPARE(catalog.songs.at(1), expectedBare);
    }

    void snakeCaseAnswersReadLikeCamelCase()
    {
        const QByteArray camel =
            R"({"mixId":"m","recommendationId":"r","source":"gemini","cycleReset":false,"songs":[)"
            R"({"id":"s1","slug":"a","title":"A","primaryGenre":"Pop","coverUrl":"https://x.example/c.jpg",)"
            R"("playCount":7,"viewCount":3,"previewStartSeconds":10,"audioUrl":"https://x.example/a.mp3"}]})";
        const QByteArray snake =
            R"({"mix_id":"m","recommendation_id":"r","source":"gemini","cycle_reset":false,"songs":[)"
            R"({"id":"s1","slug":"a","title":"A","primary_genre":"Pop","cover_url":"https://x.example/c.jpg",)"
            R"("play_count":7,"view_count":3,"preview_start_seconds":10,"audio_url":"https://x.example/a.mp3"}]})";
        FixtureServer server;
        // The answers are handed out by order of request: the first call gets the camel case body,
        // the second the snake case one. Both calls must therefore stay sequential.
        server.respondInOrder("POST", "/v1/mix", {FixtureResponse::ok(camel), FixtureResponse::ok(snake)});
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());

        const auto first = run(repository.mix(std::nullopt, "s", "c", {}, {}, 12));
        const auto second = run(repository.mix(std::nullopt, "s", "c", {}, {}, 12));

        QVERIFY2(first.value && second.value, first.describe() + " / " + second.describe());
        QCOMPARE(second.value->mixID, QString("m"));
        QCOMPARE(second.value->recommendationID, QString("r"));
        QCOMPARE(second.value->cycleReset, false);
        // Equality alone is not enough, since two results that had both lost a member would be
        // equal too. The checks that follow pin real values for a count and an address.
        QCOMPARE(second.value->songs, first.value->songs);
        QCOMPARE(second.value->songs.first().playCount, 7);
        QCOMPARE(second.value->songs.first().coverURL, std::optional<QUrl>(QUrl("https://x.example/c.jpg")));
    }

    void mixAnswerIsReturnedAsAnswered()
    {
        FixtureServer server;
        // Song "a" appears twice on purpose: the repository neither removes duplicates nor
        // reorders songs.
        server.respond("POST", "/v1/mix", FixtureResponse::ok(mixAnswer({songJson("a"), songJson("b"), songJson("a")})));
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());

        const auto outcome = run(repository.mix("mix-1", "s", "c", {}, {}, 12));

        QVERIFY2(outcome.value, outcome.describe());
        // The request named "mix-1" and the answer "mix-9". The answered id is the one returned,
        // so a caller has to take it from the result.
        QCOMPARE(outcome.value->mixID, QString("mix-9"));
        QCOMPARE(outcome.value->recommendationID, QString("rec-2"));
        QCOMPARE(outcome.value->source, RecommendationSource::localReasoning);
        QCOMPARE(outcome.value->cycleReset, true);
        QStringList ids;
        for (const Song &song : outcome.value->songs)
            ids << song.id;
        QCOMPARE(ids, (QStringList{"a", "b", "a"}));
    }

    void failuresBecomeTheirErrorKinds_data()
    {
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<bool>("viaMix");
        QTest::addColumn<RecommendationsError::Kind>("kind");
        QTest::addColumn<QString>("text");

        using Kind = RecommendationsError::Kind;
        const QString unreadable = "Tunora returned recommendations the app could not read.";
        // These failures do not depend on the route, so both calls get the same set; the rows
        // after the loop concern the content of one answer and run on one route each.
        for (const bool viaMix : {false, true}) {
            const char *route = viaMix ? "mix" : "recommendations";
            // The 401 and 503 rows carry this readable body, so they pass only if the status
            // decides before the content is used.
            const QByteArray good = viaMix ? mixAnswer() : recommendationsAnswer();
            QTest::addRow("%s: 401", route) << FixtureResponse::withStatus(401, good) << viaMix << Kind::Unauthorized
                                            << QString("Sign in to see your recommendations.");
            QTest::addRow("%s: 503", route) << FixtureResponse::withStatus(503, good) << viaMix << Kind::Server
                                            << QString("Recommendations are unavailable (503).");
            QTest::addRow("%s: 404", route) << FixtureResponse::withStatus(404) << viaMix << Kind::Server
                                            << QString("Recommendations are unavailable (404).");
            QTest::addRow("%s: not JSON", route) << FixtureResponse::ok("<html>") << viaMix << Kind::InvalidResponse
                                                 << unreadable;
            QTest::addRow("%s: empty body", route) << FixtureResponse::ok("") << viaMix << Kind::InvalidResponse
                                                   << unreadable;
        }
        // The song list is empty here, which leaves the source as the only possible cause of the
        // error.
        QTest::addRow("unknown source") << FixtureResponse::ok(recommendationsAnswer({}, "\"openai\"")) << false
                                        << Kind::InvalidResponse << unreadable;
        // Source names are matched by exact case: "gemini" is known, "GEMINI" is not.
        QTest::addRow("source in capitals") << FixtureResponse::ok(recommendationsAnswer({}, "\"GEMINI\"")) << false
                                            << Kind::InvalidResponse << unreadable;
        // One unreadable song fails the whole answer; it is not left out of a shorter list.
        QTest::addRow("song without slug")
            << FixtureResponse::ok(recommendationsAnswer({R"({"id":"s","title":"T"})"})) << false
            << Kind::InvalidResponse << unreadable;
        // A null count reads as 0, but a count given as text is refused and not converted.
        QTest::addRow("play count as text")
            << FixtureResponse::ok(recommendationsAnswer({R"({"id":"s","slug":"s","title":"T","playCount":"3"})"}))
            << false << Kind::InvalidResponse << unreadable;
        // An artist may be null. One that is present must be complete, or the answer is refused.
        QTest::addRow("artist without slug")
            << FixtureResponse::ok(recommendationsAnswer({R"({"id":"s","slug":"s","title":"T","artist":{"id":"a","name":"N"}})"}))
            << false << Kind::InvalidResponse << unreadable;
        // Everything else a mix needs is present, so this row shows that cycleReset has no
        // default.
        QTest::addRow("mix without cycleReset")
            << FixtureResponse::ok(R"({"mixId":"m","recommendationId":"r","source":"gemini","songs":[]})") << true
            << Kind::InvalidResponse << unreadable;
        QTest::addRow("songs missing") << FixtureResponse::ok(R"({"recommendationId":"r","source":"gemini"})")
                                       << false << Kind::InvalidResponse << unreadable;
    }

    void failuresBecomeTheirErrorKinds()
    {
        QFETCH(FixtureResponse, answer);
        QFETCH(bool, viaMix);
        QFETCH(RecommendationsError::Kind, kind);
        QFETCH(QString, text);
        FixtureServer server;
        server.respond("", viaMix ? "/v1/mix" : "/v1/recommendations", answer);
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());

        // The two calls give Outcomes of different types, so the members they share are copied out
        // for one set of checks.
        std::optional<RecommendationsError::Kind> error;
        QString shown;
        if (viaMix) {
            const auto outcome = run(repository.mix(std::nullopt, "s", "c", {}, {}, 12));
            error = outcome.error;
            shown = outcome.errorText;
        } else {
            const auto outcome = run(repository.recommendations(12));
            error = outcome.error;
            shown = outcome.errorText;
        }

        // After a transport or session failure the error is empty while the text is not, so the
        // message names what came instead.
        QVERIFY2(error, "expected a RecommendationsError, got: " + shown.toUtf8());
        QCOMPARE(*error, kind);
        QCOMPARE(shown, text);
    }

    void emptyAnswerGivesNoSongs()
    {
        FixtureServer server;
        // The braces give an empty song list in place of the default single song. An answer
        // without songs is a success with nothing in it, not an InvalidResponse.
        server.respond("GET", "/v1/recommendations", FixtureResponse::ok(recommendationsAnswer({})));
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());

        const auto outcome = run(repository.recommendations(12));

        QVERIFY2(outcome.value, outcome.describe());
        QVERIFY(outcome.value->songs.isEmpty());
    }

    void withoutATokenNothingIsSent_data()
    {
        QTest::addColumn<std::shared_ptr<AuthSession>>("auth");
        QTest::addColumn<bool>("authFails");

        // A session that is present but has an empty token must be treated like a signed-out one
        // and must not lead to a request with a bare "Bearer" header.
        auto emptyToken = std::make_shared<ScriptedAuthSession>();
        emptyToken->token = QString();
        // The explicit conversion matters: a table cell must have exactly the column's type, and a
        // pointer to the derived session is a different one.
        QTest::addRow("signed out") << std::shared_ptr<AuthSession>(std::make_shared<SignedOutAuthSession>()) << false;
        QTest::addRow("empty token") << std::shared_ptr<AuthSession>(emptyToken) << false;
        QTest::addRow("the session fails") << std::shared_ptr<AuthSession>(ScriptedAuthSession::failing()) << true;
    }

    void withoutATokenNothingIsSent()
    {
        QFETCH(std::shared_ptr<AuthSession>, auth);
        QFETCH(bool, authFails);
        FixtureServer server;
        // Both routes would answer well, so a request sent despite the missing token would bring a
        // value and fail the error checks.
        server.respond("", "/v1/recommendations", FixtureResponse::ok(recommendationsAnswer()));
        server.respond("", "/v1/mix", FixtureResponse::ok(mixAnswer()));
        WorkerRecommendationsRepository repository(server.baseUrl(), auth);

        const auto recommendations = run(repository.recommendations(12));
        const auto mix = run(repository.mix(std::nullopt, "s", "c", {}, {}, 12));

        // The Outcomes differ in their value type. Tuples of the three shared members have one
        // common type, so a single loop can check both calls.
        for (const auto &[failed, error, text] :
             {std::tuple{recommendations.authFailed, recommendations.error, recommendations.errorText},
              std::tuple{mix.authFailed, mix.error, mix.errorText}}) {
            if (authFails) {
                // The client's own error, unchanged.
                QVERIFY(failed);
                QCOMPARE(text, QString("The session could not be renewed."));
            } else {
                QCOMPARE(error, std::optional(RecommendationsError::Kind::Unauthorized));
                QCOMPARE(text, QString("Sign in to see your recommendations."));
            }
        }
        // Gives a request sent late time to arrive before the count must be 0.
        QTest::qWait(20);
        QCOMPARE(server.requests().size(), 0);
    }

    // The home page's section, as the store loads it through this client.
    void theStoresRecommendationSectionLoadsThroughTheWorker_data()
    {
        QTest::addColumn<std::shared_ptr<AuthSession>>("auth");
        QTest::addColumn<FixtureResponse>("answer");
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QString>("failure");

        const auto signedIn = std::shared_ptr<AuthSession>(ScriptedAuthSession::signedIn());
        QTest::addRow("loaded") << signedIn
                                << FixtureResponse::ok(recommendationsAnswer({songJson("s1"), songJson("s2")}))
                                << QStringList{"s1", "s2"} << QString();
        // The server would give a good answer, so this failure can come only from the missing
        // session.
        QTest::addRow("signed out") << std::shared_ptr<AuthSession>(std::make_shared<SignedOutAuthSession>())
                                    << FixtureResponse::ok(recommendationsAnswer()) << QStringList{}
                                    << QString("Sign in to see your recommendations.");
        // Here the session is fine and the status alone makes the section fail; its number appears
        // in the text shown.
        QTest::addRow("worker down") << signedIn << FixtureResponse::withStatus(502) << QStringList{}
                                     << QString("Recommendations are unavailable (502).");
    }

    void theStoresRecommendationSectionLoadsThroughTheWorker()
    {
        QFETCH(std::shared_ptr<AuthSession>, auth);
        QFETCH(FixtureResponse, answer);
        QFETCH(QStringList, songs);
        QFETCH(QString, failure);
        FixtureServer server;
        server.respond("GET", "/v1/recommendations", answer);
        AppConfiguration configuration;
        // The library also takes a catalogue repository. Its address is the fixture server as
        // well, so a catalogue request would show among the recorded ones.
        configuration.supabaseURL = server.baseUrl();
        configuration.supabaseKey = "pk-test";
        auto catalogue = std::make_shared<SupabaseCatalogRepository>(configuration,
                                                                      std::make_shared<URLSessionHTTPClient>());
        // The last three arguments are null, as loading this section gets along without them.
        MusicLibrary library(catalogue, std::make_shared<WorkerRecommendationsRepository>(server.baseUrl(), auth),
                             nullptr, nullptr, nullptr);

        // The wait ends normally in the failure rows too: the library keeps the failure in its
        // state and does not throw it to the caller.
        QCoro::waitFor(library.loadRecommendations(false));

        QStringList loaded;
        // After a failure there may be no catalogue. The empty list stands in for it, so the loop
        // yields no ids, which is what the failure rows expect.
        for (const Song &song : library.recommendedCatalog() ? library.recommendedCatalog()->songs : QList<Song>())
            loaded << song.id;
        QCOMPARE(loaded, songs);
        if (failure.isEmpty()) {
            QCOMPARE(library.recommendationState(), LoadState::loaded());
            // The store asks for 12 songs by itself; the test passes no count.
            QCOMPARE(server.requests().first().target, QByteArray("/v1/recommendations?count=12"));
            // The on-device mix draws on what the store knows.
            QVERIFY(library.knownSongs().size() >= 2);
        } else {
            // The state carries the repository's text unchanged, so wording changed there reaches
            // this test as well.
            QCOMPARE(library.recommendationState(), LoadState::failed(failure));
        }
    }

    void transportFailuresAndCancellationPassThrough()
    {
        // Nothing listens on this port, so the connection fails before any HTTP status exists. The
        // TransportError must come through as it is and not be turned into a RecommendationsError.
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        WorkerRecommendationsRepository unreachable(nowhere, ScriptedAuthSession::signedIn());
        const auto refused = run(unreachable.mix(std::nullopt, "s", "c", {}, {}, 12));
        QVERIFY2(refused.transportFailed, refused.describe());

        FixtureServer server;
        // A stalled answer keeps the call pending, so the stop request meets it in flight. An
        // answer that arrived at once would end the call with a value first.
        server.respond("GET", "/v1/recommendations", FixtureResponse::stall());
        WorkerRecommendationsRepository repository(server.baseUrl(), ScriptedAuthSession::signedIn());
        std::stop_source stop;
        // The timer has to be set before run, which blocks. It fires inside the event loop that
        // run keeps going, 50 ms into the wait.
        QTimer::singleShot(50ms, [&] { stop.request_stop(); });
        const auto stopped = run(repository.recommendations(12, stop.get_token()));
        // Cancellation has a flag of its own, so a stop that surfaced as a transport error would
        // fail here.
        QVERIFY2(stopped.cancelled, stopped.describe());
    }
};

// A QCoreApplication is enough, since these tests need an event loop but no windows. The included
// moc file supplies the meta-object code for the Q_OBJECT class defined above.
QTEST_GUILESS_MAIN(TestRecommendations)
#include "tst_recommendations.moc"

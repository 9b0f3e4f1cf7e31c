/*
 * Runs catalog search against a fixture HTTP server and checks both what is sent and what comes
 * back. With a worker configured, a search is a single GET to the worker; without one it falls
 * back to four parallel reads of the data API, followed by reads by id for songs and artists that
 * candidates and lyrics name. A typical test registers answers on m_server, builds a repository
 * around m_client, awaits the search, and then compares the outcome with the requests recorded on
 * either side. Answers must be registered, or held, before the search starts.
 */
#include "CatalogRows.h"
#include "CatalogTestSupport.h"
#include "ClosedPort.h"
#include "FixtureServer.h"
#include "RecordPrinting.h"
#include "RepositoryTestCase.h"
#include "SupabaseCatalogRepository.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// Lets FixtureResponse travel through Qt's metatype system, which the QTest::addColumn and QFETCH
// calls with this type depend on. The macro specializes a Qt template, so it has to stand outside
// any namespace and name the type in full.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// Shared by the answers registered for the fallback and the later lookup of the recorded call, so
// both mean the same path.
const QString candidatesPath = "/rest/v1/rpc/search_public_catalog_candidates";


// Keeps order and duplicates, so comparing the result with a list of ids also checks how the songs
// are sorted.
QStringList idsOf(const QList<Song> &songs)
{
    QStringList ids;
    for (const Song &song : songs)
        ids.append(song.id);
    return ids;
}

// A worker song with one genre.
QByteArray workerSong(const QByteArray &id, const QByteArray &genre)
{
    // The arguments are spliced in without JSON escaping, so they must hold no quotes or
    // backslashes. A leading space, as in " afrobeat", passes through unchanged.
    return "{\"id\":\"" + id + "\",\"slug\":\"" + id + "\",\"title\":\"" + id + "\",\"primaryGenre\":\"" + genre + "\"}";
}

// The values of a logic tree "(a,b,c)" as the data API reads them: a value in double quotes is
// unquoted (\x is x), any other runs to the next "," or ")". None when the tree does not parse.
std::optional<QStringList> readLogicTree(const QString &tree)
{
    // The outer parentheses are mandatory. The loop below starts at 1 and stops before size - 1,
    // so it does not meet them again.
    if (!tree.startsWith(u'(') || !tree.endsWith(u')'))
        return std::nullopt;
    QStringList conditions;
    QString current;
    bool inQuotes = false;
    for (qsizetype i = 1; i < tree.size() - 1; ++i) {
        const QChar c = tree[i];
        // Within quotes a comma or parenthesis is ordinary text: ("a,b",c) gives the two values
        // a,b and c.
        if (inQuotes) {
            // The bound keeps an escape from swallowing the tree's last parenthesis. A backslash
            // directly before it is taken as text, the quote stays open, and the tree is rejected
            // after the loop.
            if (c == u'\\' && i + 1 < tree.size() - 1)
                current += tree[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == u',') {
            conditions.append(current);
            current.clear();
        } else if (c == u'(' || c == u')') {
            // An unquoted parenthesis means nesting, which this reader refuses. That is how typed
            // text such as (Remix) would show up if it reached the filter without quotes.
            return std::nullopt;
        } else {
            current += c;
        }
    }
    // A quote still open here has swallowed the separators after it, so the values collected so
    // far cannot be relied on.
    if (inQuotes)
        return std::nullopt;
    // No comma follows the last value, so it is added here. For the same reason "()" yields one
    // empty value and not an empty list.
    conditions.append(current);
    return conditions;
}

} // namespace

// The slots are defined below the class: moc misreads some of the raw strings in their bodies.
class TestCatalogSearch : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by name: X_data fills the rows, then X runs once for
    // each row. Renaming one of a pair without the other leaves the test without its columns.
    void blankQueriesSendNothing_data();
    void blankQueriesSendNothing();
    void workerRequestIsExact();
    void workerReplyIsMapped_data();
    void workerReplyIsMapped();
    void genreMatchesComeFirst();
    void workerReplyWithRepeatedIds();
    void workerFailuresFailTheSearch_data();
    void workerFailuresFailTheSearch();
    void unreachableWorkerIsNeverBypassed();
    void fallbackSendsItsSixRequests();
    void searchTextNeverChangesTheFilter_data();
    void searchTextNeverChangesTheFilter();
    void noCandidatesAndNoLyricsSendNoSecondStage();
    void fallbackStagesRunTheirReadsInParallel();
    void aStoppedFallbackSearchLeavesItsConnectionsOpen();
    void fallbackFirstFailureInOrderIsReported_data();
    void fallbackFirstFailureInOrderIsReported();

private:
    // Each call builds a new repository on the fixture's m_client, so a test can read the requests
    // and timeouts of its search from that client afterwards.
    SupabaseCatalogRepository repository(bool withWorker);
};

// The data API at the server's root; the worker, when there is one, under "/worker".
SupabaseCatalogRepository TestCatalogSearch::repository(bool withWorker)
{
    return SupabaseCatalogRepository(dataApi(withWorker), m_client);
}

void TestCatalogSearch::blankQueriesSendNothing_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("withWorker");
    // The four blank texts run on both routes, giving eight rows, because neither route may send
    // anything for them.
    for (const bool withWorker : {true, false}) {
        // A plain char pointer, since addRow formats the row name printf-style and %s cannot take
        // a QString.
        const char *path = withWorker ? "worker" : "data API";
        QTest::addRow("empty, %s", path) << "" << withWorker;
        QTest::addRow("spaces, %s", path) << "   " << withWorker;
        QTest::addRow("line breaks and tabs, %s", path) << " \n\t\r\n " << withWorker;
        // U+00A0 is whitespace in Unicode but not in ASCII. Trimming that knew only ASCII blanks
        // would leave one character and send a search for it.
        QTest::addRow("no-break space, %s", path) << u"\u00a0"_qs << withWorker;
    }
}

void TestCatalogSearch::blankQueriesSendNothing()
{
    QFETCH(QString, query);
    QFETCH(bool, withWorker);
    SupabaseCatalogRepository catalog = repository(withWorker);

    const auto outcome = run([&] { return catalog.search(query); });

    // A blank query is a success with an empty result, not an error, so the outcome must hold a
    // value before its lists are read.
    QVERIFY2(outcome.value, outcome.describe());
    QVERIFY(outcome.value->topResults.isEmpty());
    QVERIFY(outcome.value->songs.isEmpty());
    QVERIFY(outcome.value->artists.isEmpty());
    QVERIFY(!outcome.value->correction);
    QVERIFY(outcome.value->suggestions.isEmpty());
    // No answer is registered in this test; the check is on the client's own record, which covers
    // worker and data API alike.
    QVERIFY(m_client->requests.isEmpty());
}

void TestCatalogSearch::workerRequestIsExact()
{
    m_server->respond("GET", "/worker/v1/search", FixtureResponse::ok(R"({"topResults":[],"songs":[],"artists":[]})"));
    SupabaseCatalogRepository catalog = repository(true);

    // The outer blanks and the line break are trimmed before encoding, while the inner spaces stay
    // part of the query.
    const auto outcome = run([&] { return catalog.search("  Meddy & C++ 100%\n"); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The raw target is compared as well as the decoded query, because decoding would hide a wrong
    // encoding. Here the space becomes %20, & becomes %26, + becomes %2B and % becomes %25; a bare
    // & would start a new item, and a bare + can be read as a space.
    QCOMPARE(request.target, QByteArray("/worker/v1/search?q=Meddy%20%26%20C%2B%2B%20100%25&limit=50"));
    QCOMPARE(decodeQuery(request.query), (DecodedQuery{{"q", "Meddy & C++ 100%"}, {"limit", "50"}}));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QVERIFY2(!request.hasHeader("apikey"), "the worker is sent no data-API key");
    QVERIFY(!request.hasHeader("Authorization"));
    // The worker gets 15 seconds, while the fallback's reads get 20, as
    // fallbackSendsItsSixRequests checks.
    QCOMPARE(m_client->requests.first().timeout, std::chrono::milliseconds(15s));
    // Compares the whole header set handed to the client, so any additional header fails the test,
    // not just the two key headers ruled out above.
    QCOMPARE(m_client->requests.first().headers, (HttpHeaders{{"Accept", "application/json"}}));
}

void TestCatalogSearch::workerReplyIsMapped_data()
{
    // Both rows carry the same content and differ only in the spelling of the keys, so one set of
    // expected values serves for both. A field added to one row belongs in the other too.
    QTest::addColumn<QByteArray>("reply");

    QTest::addRow("camelCase keys") << QByteArray(
        R"({"topResults":[{"entityType":"artist","id":"a1"},{"entityType":"song","id":"s2"},)"
        R"({"entityType":"Song","id":"s1"},{"entityType":"playlist","id":"p1"},{"entityType":"song","id":"gone"},)"
        R"({"entityType":"song","id":"s1"}],)"
        R"("songs":[{"id":"s1","slug":"umutima","title":"Umutima","coverUrl":"https://res.cloudinary.com/c/s1.jpg",)"
        R"("videoUrl":"https://youtu.be/x","audioUrl":"https://cdn/s1.mp3","primaryGenre":"Gospel",)"
        R"("secondaryGenre":"Other","playCount":5,"viewCount":9,"artist":{"id":"a1","name":"Meddy","slug":"meddy"}},)"
        R"({"id":"s2","slug":"s2","title":"Two","coverUrl":"not an address","artist":{"name":"Guest","slug":"guest"}}],)"
        R"("artists":[{"id":"a1","slug":"meddy","name":"Meddy","bio":"Singer","imageUrl":"https://res.cloudinary.com/a1.jpg",)"
        R"("genres":["Gospel"],"languages":["rw"]},{"id":"a2","slug":"a2","name":"Two","imageUrl":""}],)"
        R"("correction":{"id":"q1","label":"meddy","entityType":"artist","score":3},)"
        R"("suggestions":[{"id":"q2","label":"meddy live","entityType":"song","score":0.5}]})");
    QTest::addRow("snake_case keys") << QByteArray(
        R"({"top_results":[{"entity_type":"artist","id":"a1"},{"entity_type":"song","id":"s2"},)"
        R"({"entity_type":"Song","id":"s1"},{"entity_type":"playlist","id":"p1"},{"entity_type":"song","id":"gone"},)"
        R"({"entity_type":"song","id":"s1"}],)"
        R"("songs":[{"id":"s1","slug":"umutima","title":"Umutima","cover_url":"https://res.cloudinary.com/c/s1.jpg",)"
        R"("video_url":"https://youtu.be/x","audio_url":"https://cdn/s1.mp3","primary_genre":"Gospel",)"
        R"("secondary_genre":"Other","play_count":5,"view_count":9,"artist":{"id":"a1","name":"Meddy","slug":"meddy"}},)"
        R"({"id":"s2","slug":"s2","title":"Two","cover_url":"not an address","artist":{"name":"Guest","slug":"guest"}}],)"
        R"("artists":[{"id":"a1","slug":"meddy","name":"Meddy","bio":"Singer","image_url":"https://res.cloudinary.com/a1.jpg",)"
        R"("genres":["Gospel"],"languages":["rw"]},{"id":"a2","slug":"a2","name":"Two","image_url":""}],)"
        R"("correction":{"id":"q1","label":"meddy","entity_type":"artist","score":3},)"
        R"("suggestions":[{"id":"q2","label":"meddy live","entity_type":"song","score":0.5}]})");
}

// Six top results go in and three hits come out. Artist a1, song s2 and the final song s1 resolve
// against the lists in the same reply; "Song" fails on its capital, "playlist" is not a known
// type, and "gone" names no song in the reply. Those three are dropped without failing the search.
void TestCatalogSearch::workerReplyIsMapped()
{
    QFETCH(QByteArray, reply);
    m_server->respond("GET", "/worker/v1/search", FixtureResponse::ok(reply));
    SupabaseCatalogRepository catalog = repository(true);

    const auto outcome = run([&] { return catalog.search("meddy"); });

    QVERIFY2(outcome.value, outcome.describe());
    // artistID is filled from the nested artist object, as the reply has no such key on the song
    // itself. A video address alone does not set hasLyrics.
    const Song one{
        .id = "s1",
        .slug = "umutima",
        .title = "Umutima",
        .artistID = "a1",
        .artist = ArtistSummary{.id = "a1", .name = "Meddy", .slug = "meddy"},
        .primaryGenre = "Gospel",
        .secondaryGenre = "Other",
        .coverURL = QUrl("https://res.cloudinary.com/c/s1.jpg"),
        .playCount = 5,
        .viewCount = 9,
        .audioUrl = "https://cdn/s1.mp3",
        .lyricsVideoUrl = "https://youtu.be/x",
        .hasLyrics = false,
    };
    // An artist without an id is keyed by its slug, and the song has no artist id.
    const Song two{.id = "s2", .slug = "s2", .title = "Two",
                   .artist = ArtistSummary{.id = "guest", .name = "Guest", .slug = "guest"}};
    const Artist meddy{.id = "a1", .name = "Meddy", .slug = "meddy", .bio = "Singer",
                       .avatarURL = QUrl("https://res.cloudinary.com/a1.jpg"), .genres = {"Gospel"}, .languages = {"rw"}};
    const Artist other{.id = "a2", .name = "Two", .slug = "a2"};
    // Song two's cover text, "not an address", is expected to leave coverURL unset and not to fail
    // the reply.
    QCOMPARE(outcome.value->songs, (QList<Song>{one, two}));
    QCOMPARE(outcome.value->artists, (QList<Artist>{meddy, other}));
    // Only exact "song" and "artist" with a known id become hits, in reply order.
    QCOMPARE(outcome.value->topResults,
             (QList<CatalogSearchHit>{CatalogSearchHit{meddy}, CatalogSearchHit{two}, CatalogSearchHit{one}}));
    QCOMPARE(outcome.value->correction, std::optional(SearchSuggestion{"q1", "meddy", "artist", 3}));
    QCOMPARE(outcome.value->suggestions, (QList<SearchSuggestion>{SearchSuggestion{"q2", "meddy live", "song", 0.5}}));
}

// The trimmed query is compared with the primary and secondary genre, ignoring case. B matches by
// primary genre, C by its secondary one and D in capitals, so they move ahead of A, E and F. Both
// groups keep the order of the reply, so this is a stable partition and not a sort.
void TestCatalogSearch::genreMatchesComeFirst()
{
    m_server->respond("GET", "/worker/v1/search",
                      FixtureResponse::ok("{\"topResults\":[],\"artists\":[],\"songs\":["
                                          + workerSong("A", "pop") + ','
                                          + R"({"id":"B","slug":"B","title":"B","primaryGenre":"Afrobeat"})" + ','
                                          + R"({"id":"C","slug":"C","title":"C","primaryGenre":"pop","secondaryGenre":"afrobeat"})"
                                          + ',' + workerSong("D", "AFROBEAT") + ',' + workerSong("E", "Other") + ','
                                          + workerSong("F", " afrobeat") + "]}"));
    SupabaseCatalogRepository catalog = repository(true);

    const auto outcome = run([&] { return catalog.search("  afrobeat "); });

    QVERIFY2(outcome.value, outcome.describe());
    // A genre stored with a space is compared as stored: no match.
    QCOMPARE(idsOf(outcome.value->songs), (QStringList{"B", "C", "D", "A", "E", "F"}));
}

// Two songs or artists of one id neither fail the search nor stop the app; each list keeps both.
void TestCatalogSearch::workerReplyWithRepeatedIds()
{
    m_server->respond("GET", "/worker/v1/search",
                      FixtureResponse::ok(R"({"topResults":[{"entityType":"song","id":"s"},{"entityType":"artist","id":"a"}],)"
                                          R"("songs":[{"id":"s","slug":"first","title":"T"},{"id":"s","slug":"second","title":"T"}],)"
                                          R"("artists":[{"id":"a","slug":"first","name":"N"},{"id":"a","slug":"second","name":"N"}]})"));
    SupabaseCatalogRepository catalog = repository(true);

    const auto outcome = run([&] { return catalog.search("t"); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(outcome.value->songs.size(), 2);
    QCOMPARE(outcome.value->artists.size(), 2);
    // QCOMPARE leaves the function on a mismatch, so this size check also guards the two indexed
    // reads that follow.
    QCOMPARE(outcome.value->topResults.size(), 2);
    // When an id occurs twice, a top result resolves to the first entry with that id, for songs
    // and artists alike.
    QCOMPARE(outcome.value->topResults[0].song()->slug, u"first"_qs);
    QCOMPARE(outcome.value->topResults[1].artist()->slug, u"first"_qs);
}

// The expected column holds the text errorName gives for the error. One malformed item is enough
// to fail the whole reply; it is not skipped in the way an unknown top result is.
void TestCatalogSearch::workerFailuresFailTheSearch_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("expected");

    // The list of top results is required even when it would have nothing in it, unlike the
    // correction and suggestions, which the other replies here leave out freely.
    QTest::addRow("no top results list") << FixtureResponse::ok(R"({"songs":[],"artists":[]})") << "invalidResponse";
    QTest::addRow("a song without slug")
        << FixtureResponse::ok(R"({"topResults":[],"songs":[{"id":"s","title":"T"}],"artists":[]})") << "invalidResponse";
    QTest::addRow("a correction without score")
        << FixtureResponse::ok(R"({"topResults":[],"songs":[],"artists":[],"correction":{"id":"q","label":"l","entityType":"song"}})")
        << "invalidResponse";
    QTest::addRow("a top result without id")
        << FixtureResponse::ok(R"({"topResults":[{"entityType":"song"}],"songs":[],"artists":[]})") << "invalidResponse";
    QTest::addRow("not JSON") << FixtureResponse::ok("<html>worker down</html>", "text/html") << "invalidResponse";
    QTest::addRow("an empty body") << FixtureResponse::ok("") << "invalidResponse";
    // The body is a valid empty result, so the status alone must cause the failure.
    QTest::addRow("status 503") << FixtureResponse::withStatus(503, R"({"topResults":[],"songs":[],"artists":[]})")
                                << "server(503)";
    QTest::addRow("no answer in time") << FixtureResponse::stall() << "TimedOut";
}

void TestCatalogSearch::workerFailuresFailTheSearch()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, expected);
    m_server->respond("GET", "/worker/v1/search", response);
    // Just the stalling row gets the short limit, so it ends after about a second instead of the
    // worker's 15. The other rows keep the normal limit and cannot time out early on a slow
    // machine.
    if (response.stalls())
        m_client->shortenedTimeout = 1000ms;
    SupabaseCatalogRepository catalog = repository(true);

    const auto outcome = run([&] { return catalog.search("meddy"); });

    QCOMPARE(errorName(outcome.error), expected);
    QCOMPARE(m_server->requests().size(), 1); // and never the data API
}

void TestCatalogSearch::unreachableWorkerIsNeverBypassed()
{
    // Built by hand because repository(true) would place the worker on the fixture server. Here
    // the data API address is live and only the worker's port is closed, so a fallback request
    // would arrive and be counted.
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    configuration.searchAPIURL = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
    SupabaseCatalogRepository catalog(configuration, m_client);

    const auto outcome = run([&] { return catalog.search("meddy"); });

    QCOMPARE(errorName(outcome.error), u"CannotConnect"_qs);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestCatalogSearch::fallbackSendsItsSixRequests()
{
    // Typed text with a percent sign, a wildcard and the tree's own syntax.
    const QString query = " 50% (Remix), x_y*\n";
    // The pattern as it stands inside the logic tree. The trimmed text 50% (Remix), x_y* first has
    // its percent sign escaped to \% and gets a * at each end; quoting then doubles the backslash.
    // The typed * and _ are left as they are.
    const QString quotedPattern = R"("*50\\% (Remix), x_y**")";
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        // Both stages read the same path, so the handler tells them apart by the name of the
        // second query item: "id" means the read by id. The s2 row with play count 99 repeats a
        // song of the first stage, and the expected result shows that the earlier row wins.
        if (decodeQuery(request.query).value(1).first == u"id")
            return FixtureResponse::ok(list({songRow("c1", R"("play_count":50)"), songRow("l1"), songRow("s2", R"("play_count":99)")}));
        return FixtureResponse::ok(list({songRow("s1"), songRow("s2")}));
    });
    m_server->handle("GET", "/rest/v1/artists", [](const RecordedRequest &request) {
        // The read by id also returns a1, which the first stage already found; it must appear just
        // once in the result.
        if (decodeQuery(request.query).value(1).first == u"id")
            return FixtureResponse::ok(list({artistRow("a1"), artistRow("ca1")}));
        return FixtureResponse::ok(list({artistRow("a1")}));
    });
    // The genre entry is ignored, and the last entry shows that camelCase keys are read here too.
    // This leaves the song ids c1 and s2 and the artist id ca1 for the second stage.
    m_server->respond("POST", candidatesPath,
                      FixtureResponse::ok(R"([{"entity_type":"song","entity_id":"c1","label":"x","score":0.9},)"
                                          R"({"entity_type":"genre","entity_id":"g1","label":"x","score":0.8},)"
                                          R"({"entity_type":"artist","entity_id":"ca1","label":"x","score":0.7},)"
                                          R"({"entityType":"song","entityId":"s2","label":"x","score":1}])"));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok(R"([{"song_id":"l1"},{"song_id":"c1"}])"));
    SupabaseCatalogRepository catalog = repository(false);

    const auto outcome = run([&] { return catalog.search(query); });

    QVERIFY2(outcome.value, outcome.describe());
    Song c1 = song("c1");
    c1.playCount = 50;
    // Title and genre matches first, then the candidates and lyric matches not among them.
    QCOMPARE(outcome.value->songs, (QList<Song>{song("s1"), song("s2"), c1, song("l1")}));
    QCOMPARE(outcome.value->artists, (QList<Artist>{artist("a1"), artist("ca1")}));
    QVERIFY(outcome.value->topResults.isEmpty());
    QVERIFY(!outcome.value->correction);
    QVERIFY(outcome.value->suggestions.isEmpty());

    const QList<RecordedRequest> songs = m_server->requestsTo("GET", "/rest/v1/songs");
    const QList<RecordedRequest> artists = m_server->requestsTo("GET", "/rest/v1/artists");
    const QList<RecordedRequest> candidates = m_server->requestsTo("POST", candidatesPath);
    const QList<RecordedRequest> lyrics = m_server->requestsTo("GET", "/rest/v1/lyrics");
    // Four reads in the first stage plus one for songs by id and one for artists by id.
    QCOMPARE(m_server->requests().size(), 6);
    QCOMPARE(songs.size(), 2);
    QCOMPARE(artists.size(), 2);
    QCOMPARE(candidates.size(), 1);
    QCOMPARE(lyrics.size(), 1);
    // Requests sent in parallel may arrive in any order, so they are picked by the name of their
    // filter and not by position.
    const auto byFilter = [](const QList<RecordedRequest> &requests, const QString &name) {
        return *std::find_if(requests.begin(), requests.end(), [&](const RecordedRequest &r) {
            return decodeQuery(r.query).value(1).first == name;
        });
    };
    QCOMPARE(decodeQuery(byFilter(songs, "publication_status").query),
             (DecodedQuery{{"select", songSelect},
                           {"publication_status", "eq.published"},
                           {"or", "(title.ilike." + quotedPattern + ",primary_genre.ilike." + quotedPattern
                                      + ",secondary_genre.ilike." + quotedPattern + ")"},
                           {"limit", "24"}}));
    // The candidates' ids come first, then those from the lyrics: c1, s2, then l1, c1. Repeats and
    // songs already found are still asked for; they are dropped when the results are merged. The
    // published filter is applied again, since neither source of ids was asked for published songs
    // only.
    QCOMPARE(decodeQuery(byFilter(songs, "id").query),
             (DecodedQuery{{"select", songSelect}, {"id", R"(in.("c1","s2","l1","c1"))"}, {"publication_status", "eq.published"}}));
    // A plain filter is not quoted, so the backslash before the percent sign stays single here,
    // while it is doubled in the logic tree above.
    QCOMPARE(decodeQuery(byFilter(artists, "name").query),
             (DecodedQuery{{"select", artistSelect}, {"name", R"(ilike.*50\% (Remix), x_y**)"}, {"limit", "16"}}));
    QCOMPARE(decodeQuery(byFilter(artists, "id").query), (DecodedQuery{{"select", artistSelect}, {"id", R"(in.("ca1"))"}}));
    QCOMPARE(decodeQuery(lyrics.first().query),
             (DecodedQuery{{"select", "song_id"}, {"plain_text", R"(ilike.*50\% (Remix), x_y**)"}, {"limit", "24"}}));

    const RecordedRequest &rpc = candidates.first();
    // The procedure's arguments travel in the JSON body, so the address carries no query.
    QVERIFY(rpc.query.isEmpty());
    QCOMPARE(rpc.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(rpc.header("apikey"), QByteArray("pk-test"));
    QCOMPARE(rpc.header("Authorization"), QByteArray("Bearer pk-test"));
    // The procedure gets the text as typed (trimmed), not the pattern.
    QCOMPARE(rpc.body, QByteArray(R"({"p_query":"50% (Remix), x_y*","p_limit":24})"));
    for (const RecordedRequest &request : m_server->requests()) {
        QVERIFY2(isFullyEncoded(request.query), request.query);
        QVERIFY(!request.hasHeader("Accept"));
    }
    // Iterating over a const view keeps the range loop from detaching the shared Qt list.
    for (const HttpRequest &request : std::as_const(m_client->requests))
        QCOMPARE(request.timeout, std::chrono::milliseconds(20s));
}

// What the user typed is one value of the title and genre filters, whatever it holds.
void TestCatalogSearch::searchTextNeverChangesTheFilter_data()
{
    QTest::addColumn<QString>("query");
    // The pattern is the text after escaping and wrapping in *, but before any quoting for the
    // tree. The third column is the same pattern as the raw, still encoded bytes of the artists'
    // name filter.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("encodedNameFilter");

    QTest::addRow("commas and parentheses") << "(Remix), x" << "*(Remix), x*" << QByteArray("name=ilike.*(Remix),%20x*");
    QTest::addRow("plus signs") << "C++" << "*C++*" << QByteArray("name=ilike.*C%2B%2B*");
    // Without quotes the comma would end the title condition, and title.eq.y would be read as a
    // further condition.
    QTest::addRow("a condition of its own") << "x,title.eq.y" << "*x,title.eq.y*" << QByteArray("name=ilike.*x,title.eq.y*");
    QTest::addRow("a closing parenthesis") << "a)" << "*a)*" << QByteArray("name=ilike.*a)*");
    // At this stage only the backslash is doubled. The double quotes stay as typed, since escaping
    // them matters only inside the quoted value of the tree.
    QTest::addRow("quotes and backslashes") << R"(say "hi" \o/)" << R"(*say "hi" \\o/*)"
                                            << QByteArray("name=ilike.*say%20%22hi%22%20%5C%5Co%2F*");
    // The characters that would split or cut off a query are encoded: & as %26, = as %3D and # as
    // %23. Parentheses and * stay literal.
    QTest::addRow("query separators") << "a&or=(id.eq.1)#" << "*a&or=(id.eq.1)#*"
                                      << QByteArray("name=ilike.*a%26or%3D(id.eq.1)%23*");
    QTest::addRow("a percent sign") << "100%" << R"(*100\%*)" << QByteArray("name=ilike.*100%5C%25*");
    // A typed backslash is text too: it must not escape the percent sign's own escape.
    QTest::addRow("a typed escape before a percent sign") << R"(100\%)" << R"(*100\\\%*)"
                                                          << QByteArray("name=ilike.*100%5C%5C%5C%25*");
    // Left single, the backslash would escape the closing * of the pattern. Doubled, it stands for
    // itself and the * remains a wildcard.
    QTest::addRow("a trailing backslash") << R"(C:\)" << R"(*C:\\*)" << QByteArray("name=ilike.*C:%5C%5C*");
}

void TestCatalogSearch::searchTextNeverChangesTheFilter()
{
    QFETCH(QString, query);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, encodedNameFilter);
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok("[]"));
    // With neither candidates nor lyrics there is no second stage, so the first recorded read of
    // songs is the one that carries the text filter.
    m_server->respond("POST", candidatesPath, FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository catalog = repository(false);

    const auto outcome = run([&] { return catalog.search(query); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(idsOf(outcome.value->songs), QStringList{"s1"});
    const RecordedRequest songs = m_server->requestsTo("GET", "/rest/v1/songs").first();
    QVERIFY2(isFullyEncoded(songs.query), songs.query);
    const DecodedQuery items = decodeQuery(songs.query);
    // The four items are select, publication_status, or and limit. A typed & that escaped encoding
    // would raise the count.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[2].first, u"or"_qs);
    // Read back the way the data API reads a logic tree: three conditions, the text whole in each.
    QCOMPARE(readLogicTree(items[2].second),
             std::optional(QStringList{"title.ilike." + pattern, "primary_genre.ilike." + pattern,
                                       "secondary_genre.ilike." + pattern}));
    // A plain filter takes the rest of its item; only the encoding keeps it one item.
    const RecordedRequest artists = m_server->requestsTo("GET", "/rest/v1/artists").first();
    // Splitting the raw query before decoding is deliberate: an unencoded & in the typed text
    // would cut the filter short here.
    QCOMPARE(artists.query.split('&').value(1), encodedNameFilter);
    QCOMPARE(decodeQuery(artists.query).value(1).second, "ilike." + pattern);
}

void TestCatalogSearch::noCandidatesAndNoLyricsSendNoSecondStage()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    // Entity types match by exact case, so "Song" and "ARTIST" are passed over just like "genre".
    // No ids remain, and a read by id with an empty list is not sent, which leaves four requests.
    m_server->respond("POST", candidatesPath,
                      FixtureResponse::ok(R"([{"entity_type":"genre","entity_id":"g","label":"x","score":1},)"
                                          R"({"entity_type":"Song","entity_id":"c1","label":"x","score":1},)"
                                          R"({"entity_type":"ARTIST","entity_id":"a9","label":"x","score":1}])"));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository catalog = repository(false);

    const auto outcome = run([&] { return catalog.search("amahoro"); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(outcome.value->songs, QList<Song>{song("s1")});
    QCOMPARE(outcome.value->artists, QList<Artist>{artist("a1")});
    QCOMPARE(m_server->requests().size(), 4);
}

void TestCatalogSearch::fallbackStagesRunTheirReadsInParallel()
{
    SupabaseCatalogRepository catalog = repository(false);
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    // Candidate a2 and lyric match s2 give the second stage one artist id and one song id, so both
    // of its reads are needed.
    m_server->respond("POST", candidatesPath,
                      FixtureResponse::ok(R"([{"entity_type":"artist","entity_id":"a2","label":"x","score":1}])"));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok(R"([{"song_id":"s2"}])"));
    // While answers are held, a read that waited for another one would never be sent. The count
    // can therefore reach four only if the reads go out together.
    m_server->holdAnswers();

    // Starts the search without waiting for its end, so that the test can act while the reads are
    // in flight; run() is for the tests that simply await the outcome.
    auto pending = capture(catalog.search("amahoro"));
    // Four reads at once, then two at once: two waits, not six.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 4, 30000);
    // Passing true lets these four answers go but keeps holding later ones, which the wait for the
    // second stage relies on. The release after that ends the holding.
    m_server->releaseAnswers(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 2, 30000);
    m_server->releaseAnswers();
    const auto outcome = QCoro::waitFor(std::move(pending));

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(m_server->requests().size(), 6);
}

// A search overtaken by the next keystroke: its reads, the remote call included, finish unseen on
// their connections, and the next search goes out on them instead of opening new ones.
void TestCatalogSearch::aStoppedFallbackSearchLeavesItsConnectionsOpen()
{
    SupabaseCatalogRepository catalog = repository(false);
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    m_server->respond("POST", candidatesPath, FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    m_server->holdAnswers();
    std::stop_source stop;

    auto pending = capture(catalog.search("amahoro", stop.get_token()));
    // Waits until all four reads have reached the server, so the stop meets requests in flight and
    // not a search that has yet to send them.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 4, 30000);
    stop.request_stop();
    // The answers are still held at this point, so the search has to end on the stop alone,
    // without waiting for its reads.
    const auto stopped = QCoro::waitFor(std::move(pending));

    QCOMPARE(errorName(stopped.error), u"Cancelled"_qs);
    m_server->releaseAnswers();
    // The abandoned reads go on after the search has returned. Connections may be counted only
    // once these reads are done, as one still busy could not serve the next search.
    QTRY_COMPARE_WITH_TIMEOUT(URLSessionHTTPClient::stoppedReadsRunning(), 0, 30000);
    const int opened = m_server->connectionCount();
    // Four reads held at the same moment need a connection each. The next check compares open
    // connections with the total ever made, so it fails if a single one was closed.
    QCOMPARE(opened, 4);
    QCOMPARE(m_server->openConnectionCount(), opened);

    const auto next = run([&] { return catalog.search("imvura"); });

    QVERIFY2(next.value, next.describe());
    // The total is unchanged, so the second search's four reads all went out on the connections
    // left by the first.
    QCOMPARE(m_server->connectionCount(), opened);
}

void TestCatalogSearch::fallbackFirstFailureInOrderIsReported_data()
{
    QTest::addColumn<FixtureResponse>("songs");
    QTest::addColumn<FixtureResponse>("artists");
    QTest::addColumn<FixtureResponse>("candidates");
    QTest::addColumn<FixtureResponse>("lyrics");
    QTest::addColumn<QString>("expected");

    const FixtureResponse none = FixtureResponse::ok("[]");
    // Failures are ranked by a fixed order, songs, artists, candidates, lyrics, and not by
    // arrival. The 503 for artists is there at once and the 500 for songs some 250 ms later, yet
    // the 500 is reported.
    QTest::addRow("songs fail late, artists early") << FixtureResponse::withStatus(500).after(250ms)
                                                    << FixtureResponse::withStatus(503) << none << none << "server(500)";
    QTest::addRow("lyrics fail first, candidates later")
        << none << none << FixtureResponse::withStatus(502).after(250ms) << FixtureResponse::withStatus(400) << "server(502)";
    QTest::addRow("a candidate without score")
        << none << none << FixtureResponse::ok(R"([{"entity_type":"song","entity_id":"c","label":"x"}])") << none
        << "invalidResponse";
    // The whole first stage succeeds, and the lyric match l1 brings on the read by id, which the
    // test's handler answers with 500. An error in the second stage thus fails the search too,
    // instead of returning partial results.
    QTest::addRow("the songs by id fail")
        << FixtureResponse::ok("[]") << none << none << FixtureResponse::ok(R"([{"song_id":"l1"}])") << "server(500)";
}

void TestCatalogSearch::fallbackFirstFailureInOrderIsReported()
{
    QFETCH(FixtureResponse, songs);
    QFETCH(FixtureResponse, artists);
    QFETCH(FixtureResponse, candidates);
    QFETCH(FixtureResponse, lyrics);
    QFETCH(QString, expected);
    // Captured by value, so the handler owns its copy of the row's answer when the server calls it
    // later.
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        return decodeQuery(request.query).value(1).first == u"id" ? FixtureResponse::withStatus(500) : songs;
    });
    m_server->respond("GET", "/rest/v1/artists", artists);
    m_server->respond("POST", candidatesPath, candidates);
    m_server->respond("GET", "/rest/v1/lyrics", lyrics);
    SupabaseCatalogRepository catalog = repository(false);

    const auto outcome = run([&] { return catalog.search("amahoro"); });

    QCOMPARE(errorName(outcome.error), expected);
}

// Gives the test a QCoreApplication, whose event loop the network code needs, without requiring a
// display. The moc output is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogSearch)
#include "tst_catalogsearch.moc"

#include "CatalogRows.h"
#include "CatalogTestSupport.h"
#include "DataApi.h"
#include "FixtureServer.h"
#include "RecordPrinting.h"
#include "RepositoryTestCase.h"
#include "SupabaseCatalogRepository.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// An operation whose value the test does not look at; true once it ends without an error.
using Operation = std::function<QCoro::Task<bool>(CatalogRepository &)>;

// One request as the test expects it on the wire: path and query items in order.
struct ExpectedRequest {
    QString path;
    DecodedQuery items;
};
using ExpectedRequests = QList<ExpectedRequest>;

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(ExpectedRequests)
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {


// Which of the songs reads a request is, by the filter that tells them apart.
bool asks(const RecordedRequest &request, const char *nameAndValue)
{
    return decodeQuery(request.query).contains(
        [&] {
            const QString item = QString::fromUtf8(nameAndValue);
            const qsizetype equals = item.indexOf(u'=');
            return std::pair{item.left(equals), item.mid(equals + 1)};
        }());
}

template<typename T>
QCoro::Task<bool> ended(QCoro::Task<T> task)
{
    co_await task;
    co_return true;
}

template<typename T>
Operation discarding(std::function<QCoro::Task<T>(CatalogRepository &)> operation)
{
    return [operation](CatalogRepository &repository) { return ended(operation(repository)); };
}

} // namespace

// The slots are defined below the class: moc misreads some of the raw strings in their bodies.
class TestCatalogRepository : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    void everyReadSendsItsExactRequest_data();
    void everyReadSendsItsExactRequest();
    void baseAddressKeepsItsPath();
    void homeCatalogDecodesItsThreeSections();
    void songDetailSplitsItsLyrics();
    void songDetailWithoutLyricsRow();
    void artistSongsAreOwnSongsThenCredits();
    void artistWithoutCreditsSendsNoThirdRequest();
    void filterValuesStayValues_data();
    void filterValuesStayValues();
    void creditIdsStayIds();
    void homeReadsRunInParallel();
    void artistSongsOverlapOwnSongsAndCredits();
    void firstFailureInOrderIsReported_data();
    void firstFailureInOrderIsReported();
    void aFailedReadStopsTheOthers();
    void badAnswersFailClearly_data();
    void badAnswersFailClearly();
    void slugsThatFindNothing_data();
    void slugsThatFindNothing();
    void failingLyricsFailTheDetail();
    void stopCancelsEveryReadAtOnce();
    void unusableBaseAddressSendsNothing_data();
    void unusableBaseAddressSendsNothing();

private:
    SupabaseCatalogRepository repositoryOn(const QUrl &base);
};

SupabaseCatalogRepository TestCatalogRepository::repositoryOn(const QUrl &base)
{
    return SupabaseCatalogRepository(AppConfiguration{.supabaseURL = base, .supabaseKey = "pk-test+/="}, m_client);
}

void TestCatalogRepository::everyReadSendsItsExactRequest_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<ExpectedRequests>("expected"); // in the order they leave, where that is fixed

    const ExpectedRequest trending{"/rest/v1/songs",
                                   {{"select", songSelect}, {"publication_status", "eq.published"},
                                    {"order", "view_count.desc"}, {"limit", "12"}}};
    const ExpectedRequest newReleases{"/rest/v1/songs",
                                      {{"select", songSelect}, {"publication_status", "eq.published"},
                                       {"order", "release_date.desc.nullslast"}, {"limit", "12"}}};
    const ExpectedRequest featured{"/rest/v1/artists", {{"select", artistSelect}, {"order", "name.asc"}, {"limit", "12"}}};

    QTest::addRow("all songs") << discarding<QList<Song>>([](CatalogRepository &r) { return r.fetchAllSongs(); })
                               << ExpectedRequests{{"/rest/v1/songs",
                                                    {{"select", songSelect}, {"publication_status", "eq.published"},
                                                     {"order", "play_count.desc.nullslast"}, {"limit", "100"}}}};
    QTest::addRow("home catalogue") << discarding<HomeCatalog>([](CatalogRepository &r) { return r.fetchHomeCatalog(); })
                                    << ExpectedRequests{trending, newReleases, featured};
    QTest::addRow("song detail")
        << discarding<SongDetail>([](CatalogRepository &r) { return r.songDetail("umutima"); })
        << ExpectedRequests{{"/rest/v1/songs",
                             {{"select", songSelect}, {"slug", "eq.umutima"}, {"publication_status", "eq.published"},
                              {"limit", "1"}}},
                            {"/rest/v1/lyrics", {{"select", "plain_text,content"}, {"song_id", "eq.s1"}, {"limit", "1"}}}};
    QTest::addRow("artist") << discarding<Artist>([](CatalogRepository &r) { return r.artist("meddy"); })
                            << ExpectedRequests{{"/rest/v1/artists",
                                                 {{"select", artistSelect}, {"slug", "eq.meddy"}, {"limit", "1"}}}};
    QTest::addRow("artist songs")
        << discarding<QList<Song>>([](CatalogRepository &r) { return r.songs(artist("a1")); })
        << ExpectedRequests{{"/rest/v1/songs",
                             {{"select", songSelect}, {"artist_id", "eq.a1"}, {"publication_status", "eq.published"},
                              {"order", "release_date.desc.nullslast"}}},
                            {"/rest/v1/track_artists", {{"select", "track_id"}, {"artist_id", "eq.a1"}}},
                            {"/rest/v1/songs",
                             {{"select", songSelect}, {"id", R"(in.("s7","s8"))"}, {"publication_status", "eq.published"}}}};
}

void TestCatalogRepository::everyReadSendsItsExactRequest()
{
    QFETCH(Operation, operation);
    QFETCH(ExpectedRequests, expected);
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &) { return FixtureResponse::ok(list({songRow("s1")})); });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok(R"([{"track_id":"s7"},{"track_id":"s8"}])"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return operation(repository); });

    QVERIFY2(!outcome.error, outcome.describe());
    const QList<RecordedRequest> &sent = m_server->requests();
    QCOMPARE(sent.size(), expected.size());
    // Reads that run at once reach the server in any order; match each by its items.
    QList<RecordedRequest> unmatched = sent;
    for (const ExpectedRequest &request : expected) {
        const auto found = std::find_if(unmatched.begin(), unmatched.end(), [&](const RecordedRequest &r) {
            return r.path == request.path && decodeQuery(r.query) == request.items;
        });
        QVERIFY2(found != unmatched.end(),
                 qPrintable("no request to " + request.path + " with the expected items; sent: "
                            + QString::fromUtf8(sent.first().target)));
        unmatched.erase(found);
    }
    for (const RecordedRequest &request : sent) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY2(isFullyEncoded(request.query), request.query);
        QCOMPARE(request.header("apikey"), QByteArray("pk-test+/="));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer pk-test+/="));
        QVERIFY2(!request.hasHeader("Accept"), "the data API is sent no Accept header");
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(!request.hasHeader("Prefer"));
    }
    QCOMPARE(m_client->requests.size(), expected.size());
    for (const HttpRequest &request : std::as_const(m_client->requests))
        QCOMPARE(request.timeout, std::chrono::milliseconds(20s));
}

void TestCatalogRepository::baseAddressKeepsItsPath()
{
    m_server->respond("GET", "/api/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    SupabaseCatalogRepository repository = repositoryOn(m_server->url("/api/"));

    const auto outcome = run([&] { return repository.fetchAllSongs(); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, u"/api/rest/v1/songs"_qs);
}

void TestCatalogRepository::homeCatalogDecodesItsThreeSections()
{
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (asks(request, "order=view_count.desc"))
            return FixtureResponse::ok(list({songRow("t1", R"("play_count":7,"lyrics":[{"id":"l"}])"), songRow("t2")}));
        return FixtureResponse::ok(list({songRow("n1", R"("cover_url":"https://res.cloudinary.com/c/n1.jpg")")}));
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a2"), artistRow("a1")})));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.fetchHomeCatalog(); });

    QVERIFY2(outcome.value, outcome.describe());
    Song t1 = song("t1");
    t1.playCount = 7;
    t1.hasLyrics = true;
    Song n1 = song("n1");
    n1.coverURL = QUrl("https://res.cloudinary.com/c/n1.jpg");
    QCOMPARE(outcome.value->trending, (QList<Song>{t1, song("t2")}));
    QCOMPARE(outcome.value->newReleases, QList<Song>{n1});
    QCOMPARE(outcome.value->featuredArtists, (QList<Artist>{artist("a2"), artist("a1")}));
}

void TestCatalogRepository::songDetailSplitsItsLyrics()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1", R"("lyrics":{"id":"l1"})")})));
    m_server->respond("GET", "/rest/v1/lyrics",
                      FixtureResponse::ok(R"([{"plain_text":"[Chorus]\nAmahoro {0:05}\n\nIwacu","content":)"
                                          R"({"timing":{"version":1,"lines":[)"
                                          R"({"lineIndex":0,"text":"Amahoro","startMs":5000,"endMs":7250}]}}}])"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songDetail("slug-s1"); });

    QVERIFY2(outcome.value, outcome.describe());
    Song expected = song("s1");
    expected.hasLyrics = true;
    QCOMPARE(outcome.value->song, expected);
    QCOMPARE(outcome.value->lyrics,
             std::optional(Lyrics{"[Chorus]\nAmahoro {0:05}\n\nIwacu",
                                  {LyricLine{.time = 5.0, .endTime = 7.25, .text = "Amahoro"}, LyricLine{.text = "Iwacu"}}}));
}

void TestCatalogRepository::songDetailWithoutLyricsRow()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1"), songRow("s2")})));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songDetail("slug-s1"); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(outcome.value->song, song("s1"));
    QCOMPARE(outcome.value->lyrics, std::optional<Lyrics>());
}

void TestCatalogRepository::artistSongsAreOwnSongsThenCredits()
{
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        if (asks(request, "artist_id=eq.a1"))
            return FixtureResponse::ok(list({songRow("own2"), songRow("both"), songRow("own1")}));
        return FixtureResponse::ok(list({songRow("c2"), songRow("both", R"("play_count":99)"), songRow("c1")}));
    });
    m_server->respond("GET", "/rest/v1/track_artists",
                      FixtureResponse::ok(R"([{"track_id":"c1"},{"track_id":"both"},{"track_id":"c2"}])"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songs(artist("a1")); });

    QVERIFY2(outcome.value, outcome.describe());
    // A song that is both the artist's own and credited stays once, at its place among the own songs.
    QCOMPARE(*outcome.value, (QList<Song>{song("own2"), song("both"), song("own1"), song("c2"), song("c1")}));
    QCOMPARE(m_server->requests().size(), 3);
}

void TestCatalogRepository::artistWithoutCreditsSendsNoThirdRequest()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("own")})));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songs(artist("a1")); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(*outcome.value, QList<Song>{song("own")});
    QCOMPARE(m_server->requests().size(), 2);
}

// Slugs come from links and other rows: whatever they hold, they stay one filter value.
void TestCatalogRepository::filterValuesStayValues_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QByteArray>("encodedFilter");

    QTest::addRow("plain") << "umutima" << QByteArray("slug=eq.umutima");
    QTest::addRow("query separators") << "a&limit=1000#x" << QByteArray("slug=eq.a%26limit%3D1000%23x");
    QTest::addRow("plus signs stay plus signs") << "c++" << QByteArray("slug=eq.c%2B%2B");
    QTest::addRow("filter syntax") << "(remix),x.y:z" << QByteArray("slug=eq.(remix),x.y:z");
    QTest::addRow("spaces, percent, slash and question mark") << "50% off/now?" << QByteArray("slug=eq.50%25%20off%2Fnow%3F");
    QTest::addRow("quotes and backslashes") << "say \"hi\"\\" << QByteArray("slug=eq.say%20%22hi%22%5C");
    QTest::addRow("non-ASCII") << u"caf\u00e9-\u0130"_qs << QByteArray("slug=eq.caf%C3%A9-%C4%B0");
}

void TestCatalogRepository::filterValuesStayValues()
{
    QFETCH(QString, slug);
    QFETCH(QByteArray, encodedFilter);
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.artist(slug); });

    QCOMPARE(errorName(outcome.error), u"notFound"_qs);
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.path, u"/rest/v1/artists"_qs);
    QCOMPARE(request.query.split('&').value(1), encodedFilter);
    QVERIFY2(isFullyEncoded(request.query), request.query);
    QCOMPARE(decodeQuery(request.query),
             (DecodedQuery{{"select", artistSelect}, {"slug", "eq." + slug}, {"limit", "1"}}));
}

// An id in a list is quoted, so one holding a comma or a parenthesis stays one id.
void TestCatalogRepository::creditIdsStayIds()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/track_artists",
                      FixtureResponse::ok(R"([{"track_id":"s,2"},{"track_id":"x)y"},{"track_id":"q\"b\\"}])"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songs(artist("a&b")); });

    QVERIFY2(outcome.value, outcome.describe());
    const QList<RecordedRequest> byIds = m_server->requestsTo("GET", "/rest/v1/songs");
    QCOMPARE(byIds.size(), 2);
    const auto idFilter = std::find_if(byIds.begin(), byIds.end(), [](const RecordedRequest &r) {
        return decodeQuery(r.query).value(1).first == u"id";
    });
    QVERIFY(idFilter != byIds.end());
    QCOMPARE(decodeQuery(idFilter->query).value(1).second, uR"(in.("s,2","x)y","q\"b\\"))"_qs);
    QVERIFY(idFilter->query.contains("id=in.(%22s,2%22,%22x)y%22,%22q%5C%22b%5C%5C%22)"));
    QCOMPARE(decodeQuery(m_server->requestsTo("GET", "/rest/v1/track_artists").first().query).value(1),
             std::pair(u"artist_id"_qs, u"eq.a&b"_qs));
}

void TestCatalogRepository::homeReadsRunInParallel()
{
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    m_server->holdAnswers();

    auto pending = capture(repository.fetchHomeCatalog());
    // All three reads reach the server while none is answered: no read waits for another.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 3, 30000);
    m_server->releaseAnswers();
    const auto outcome = QCoro::waitFor(std::move(pending));

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(m_server->requests().size(), 3);
}

void TestCatalogRepository::artistSongsOverlapOwnSongsAndCredits()
{
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/track_artists", FixtureResponse::ok(R"([{"track_id":"s2"}])"));
    m_server->holdAnswers();

    auto pending = capture(repository.songs(artist("a1")));
    // Own songs beside the credits, then the credited songs: two waits, not three.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 2, 30000);
    QCOMPARE(m_server->requestsTo("GET", "/rest/v1/songs").size(), 1);
    QCOMPARE(m_server->requestsTo("GET", "/rest/v1/track_artists").size(), 1);
    m_server->releaseAnswers(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldAnswerCount(), 1, 30000);
    QCOMPARE(m_server->requestsTo("GET", "/rest/v1/songs").size(), 2);
    m_server->releaseAnswers();
    const auto outcome = QCoro::waitFor(std::move(pending));

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(m_server->requests().size(), 3);
}

void TestCatalogRepository::firstFailureInOrderIsReported_data()
{
    QTest::addColumn<FixtureResponse>("trending");
    QTest::addColumn<FixtureResponse>("newReleases");
    QTest::addColumn<FixtureResponse>("featured");
    QTest::addColumn<QString>("expected");

    const FixtureResponse songs = FixtureResponse::ok(list({songRow("s1")}));
    const FixtureResponse artists = FixtureResponse::ok(list({artistRow("a1")}));
    QTest::addRow("trending fails late, featured early")
        << FixtureResponse::withStatus(500).after(250ms) << songs << FixtureResponse::withStatus(503) << "server(500)";
    QTest::addRow("new releases fail late, featured early")
        << songs << FixtureResponse::withStatus(502).after(250ms) << FixtureResponse::withStatus(503) << "server(502)";
    QTest::addRow("only featured fails") << songs << songs << FixtureResponse::withStatus(503) << "server(503)";
    QTest::addRow("trending unreadable, new releases fail first")
        << FixtureResponse::ok("[{]").after(250ms) << FixtureResponse::withStatus(500) << artists << "invalidResponse";
    QTest::addRow("trending times out, featured fails first")
        << FixtureResponse::stall() << songs << FixtureResponse::withStatus(404) << "TimedOut";
}

void TestCatalogRepository::firstFailureInOrderIsReported()
{
    QFETCH(FixtureResponse, trending);
    QFETCH(FixtureResponse, newReleases);
    QFETCH(FixtureResponse, featured);
    QFETCH(QString, expected);
    m_server->handle("GET", "/rest/v1/songs", [=](const RecordedRequest &request) {
        return asks(request, "order=view_count.desc") ? trending : newReleases;
    });
    m_server->respond("GET", "/rest/v1/artists", featured);
    // Only a silent server needs the short limit; an answer slowed by a busy machine must not meet it.
    if (trending.stalls() || newReleases.stalls() || featured.stalls())
        m_client->shortenedTimeout = 1500ms;
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.fetchHomeCatalog(); });

    QCOMPARE(errorName(outcome.error), expected);
    QCOMPARE(m_server->requests().size(), 3);
}

void TestCatalogRepository::aFailedReadStopsTheOthers()
{
    m_server->handle("GET", "/rest/v1/songs", [](const RecordedRequest &request) {
        return asks(request, "order=view_count.desc") ? FixtureResponse::withStatus(500).after(100ms)
                                                      : FixtureResponse::stall();
    });
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::stall());
    // The stalled reads never time out within the test: the load can end only by stopping them.
    m_client->shortenedTimeout = 24h;
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.fetchHomeCatalog(); });

    QCOMPARE(errorName(outcome.error), u"server(500)"_qs);
    // The stalled reads were stopped, not left running (each may finish unseen for a grace, then its
    // transfer is cut); the answered one may stay open for reuse.
    QTRY_VERIFY2_WITH_TIMEOUT(m_server->openConnectionCount() <= 1, QByteArray::number(m_server->openConnectionCount()),
                              int(std::chrono::milliseconds(URLSessionHTTPClient::stoppedReadGrace).count()) * 6);
}

void TestCatalogRepository::badAnswersFailClearly_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("expected");

    QTest::addRow("one unreadable row among sound ones")
        << FixtureResponse::ok(list({songRow("s1"), R"({"id":"s2","title":"No slug"})", songRow("s3")}))
        << "invalidResponse";
    QTest::addRow("not JSON") << FixtureResponse::ok("songs: none", "text/plain") << "invalidResponse";
    QTest::addRow("an HTML page with status 200")
        << FixtureResponse::ok("<!doctype html><html><body>Maintenance</body></html>", "text/html") << "invalidResponse";
    QTest::addRow("an empty body") << FixtureResponse::ok("") << "invalidResponse";
    QTest::addRow("an object, not a list") << FixtureResponse::ok(R"({"message":"ok"})") << "invalidResponse";
    QTest::addRow("a list of texts") << FixtureResponse::ok(R"(["s1"])") << "invalidResponse";
    QTest::addRow("status 500 with rows") << FixtureResponse::withStatus(500, list({songRow("s1")})) << "server(500)";
    QTest::addRow("status 404 is a server error") << FixtureResponse::withStatus(404, "[]") << "server(404)";
    QTest::addRow("status 400 with a JSON error")
        << FixtureResponse::withStatus(400, R"({"code":"PGRST100","message":"failed to parse"})") << "server(400)";
    QTest::addRow("no answer in time") << FixtureResponse::stall() << "TimedOut";
    QTest::addRow("connection closed mid-body") << FixtureResponse::ok(list({songRow("s1")})).closedAfter(10)
                                                << "ConnectionLost";
}

void TestCatalogRepository::badAnswersFailClearly()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, expected);
    m_server->respond("GET", "/rest/v1/songs", response);
    if (response.stalls())
        m_client->shortenedTimeout = 1000ms;
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.fetchAllSongs(); });

    QCOMPARE(errorName(outcome.error), expected);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestCatalogRepository::slugsThatFindNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addRow("song") << discarding<SongDetail>([](CatalogRepository &r) { return r.songDetail("gone"); });
    QTest::addRow("artist") << discarding<Artist>([](CatalogRepository &r) { return r.artist("gone"); });
}

void TestCatalogRepository::slugsThatFindNothing()
{
    QFETCH(Operation, operation);
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok("[]"));
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::ok("[]"));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return operation(repository); });

    QCOMPARE(errorName(outcome.error), u"notFound"_qs);
    QCOMPARE(m_server->requests().size(), 1); // no lyrics read for a song that is not there
}

void TestCatalogRepository::failingLyricsFailTheDetail()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::ok(list({songRow("s1")})));
    m_server->respond("GET", "/rest/v1/lyrics", FixtureResponse::withStatus(500));
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());

    const auto outcome = run([&] { return repository.songDetail("slug-s1"); });

    QCOMPARE(errorName(outcome.error), u"server(500)"_qs);
}

void TestCatalogRepository::stopCancelsEveryReadAtOnce()
{
    m_server->respond("GET", "/rest/v1/songs", FixtureResponse::stall());
    m_server->respond("GET", "/rest/v1/artists", FixtureResponse::stall());
    // No read times out within the test: the load can end only through the stop.
    m_client->shortenedTimeout = 24h;
    SupabaseCatalogRepository repository = repositoryOn(m_server->baseUrl());
    std::stop_source stop;
    connect(m_server.get(), &FixtureServer::requestReceived, this, [&] {
        if (m_server->requests().size() == 3)
            stop.request_stop();
    });

    const auto outcome = run([&] { return repository.fetchHomeCatalog(stop.get_token()); });

    QCOMPARE(errorName(outcome.error), u"Cancelled"_qs);
    // A stopped read may finish unseen for a grace; then its transfer is cut.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0,
                              int(std::chrono::milliseconds(URLSessionHTTPClient::stoppedReadGrace).count()) * 6);
}

void TestCatalogRepository::unusableBaseAddressSendsNothing_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<Operation>("operation");

    const QList<std::pair<const char *, Operation>> operations{
        {"home", discarding<HomeCatalog>([](CatalogRepository &r) { return r.fetchHomeCatalog(); })},
        {"search", discarding<SearchCatalog>([](CatalogRepository &r) { return r.search("amahoro"); })},
        {"song detail", discarding<SongDetail>([](CatalogRepository &r) { return r.songDetail("s"); })},
        {"artist", discarding<Artist>([](CatalogRepository &r) { return r.artist("a"); })},
        {"artist songs", discarding<QList<Song>>([](CatalogRepository &r) { return r.songs(artist("a1")); })},
        {"all songs", discarding<QList<Song>>([](CatalogRepository &r) { return r.fetchAllSongs(); })},
    };
    for (const auto &[name, operation] : operations) {
        QTest::addRow("empty address, %s", name) << QUrl() << operation;
        QTest::addRow("relative address, %s", name) << QUrl("rest") << operation;
        QTest::addRow("no host, %s", name) << QUrl("https://") << operation;
    }
}

void TestCatalogRepository::unusableBaseAddressSendsNothing()
{
    QFETCH(QUrl, base);
    QFETCH(Operation, operation);
    SupabaseCatalogRepository repository = repositoryOn(base);

    const auto outcome = run([&] { return operation(repository); });

    QCOMPARE(errorName(outcome.error), u"invalidConfiguration"_qs);
    QVERIFY(m_client->requests.isEmpty());
}

QTEST_GUILESS_MAIN(TestCatalogRepository)
#include "tst_catalogrepository.moc"

/*
 * Sends searches from both models through the real repository to a local fixture server, so that
 * encoding, decoding, status codes and timeouts take part. Two kinds of time are at work: the
 * manual clock controls only the typing pause, while the network runs in real time, hence the
 * polling with long limits after each advance. A test registers its response before the model goes
 * on screen, then sets a query, advances the clock and waits for the model to settle. The server
 * and the HTTP client come from the base class.
 */
#include "../catalog/CatalogTestSupport.h"
#include "../catalog/RepositoryTestCase.h"
#include "ClosedPort.h"
#include "FixtureServer.h"
#include "MacSearchViewModel.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "SearchViewModel.h"
#include "SupabaseCatalogRepository.h"

#include <QTest>
#include <QUrlQuery>

#include <algorithm>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// Lets whole responses be cells of a test table, so that each row brings its own server behaviour.
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

// The second song has no artist, and must still be read. topResults is empty, so the compact page
// has rows for this answer only on its songs tab.
FixtureResponse twoSongs()
{
    return FixtureResponse::ok(
        R"({"topResults":[],"songs":[)"
        R"({"id":"g1","slug":"g1","title":"Amahoro","primaryGenre":"Gospel","artist":{"id":"a1","name":"Amahoro Voices","slug":"amahoro-voices"}},)"
        R"({"id":"g2","slug":"g2","title":"Ijuru","primaryGenre":"Gospel"}],)"
        R"("artists":[{"id":"a1","slug":"amahoro-voices","name":"Amahoro Voices"}]})");
}

} // namespace

// Both search pages over the real repository and a loopback search worker: what each kind of
// answer shows, and how many requests a search costs.
class SearchRequestsTest : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answersAndFailures_data();
    void answersAndFailures();
    void aStalledAnswerKeepsSearchingUntilItsTimeout();
    void unreachableWorkerShowsAFixedText();
    void compactPageShowsTheSameFailures_data();
    void compactPageShowsTheSameFailures();

private:
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<ManualClock> m_clock;
};

// The base version runs first because the repository built next uses its client and configuration.
void SearchRequestsTest::init()
{
    RepositoryTestCase::init();
    m_library = std::make_unique<MusicLibrary>(std::make_shared<SupabaseCatalogRepository>(dataApi(true), m_client),
                                               nullptr, nullptr, nullptr, nullptr);
    m_clock = std::make_unique<ManualClock>();
}

// Runs against the order of init(): the library, and with it the repository that uses the client,
// goes before the base class cleans up.
void SearchRequestsTest::cleanup()
{
    m_library.reset();
    m_clock.reset();
    RepositoryTestCase::cleanup();
}

// An empty message marks a search that should succeed. The last two rows hold characters with a
// meaning in filters or URLs: "100%" has to travel as "100%25" and reach the worker as "100%"
// again.
void SearchRequestsTest::answersAndFailures_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("songs");
    QTest::addColumn<QString>("message");

    QTest::newRow("a delayed answer") << twoSongs().after(300ms) << "gospel" << 2 << QString();
    QTest::newRow("an empty answer") << FixtureResponse::ok(R"({"topResults":[],"songs":[],"artists":[]})")
                                     << "zzz" << 0 << QString();
    QTest::newRow("not found") << FixtureResponse::withStatus(404) << "gospel" << 0
                               << "The catalog request failed (404).";
    QTest::newRow("server error") << FixtureResponse::withStatus(500) << "gospel" << 0
                                  << "The catalog request failed (500).";
    QTest::newRow("unreadable body") << FixtureResponse::ok("<html>down</html>", "text/html") << "gospel" << 0
                                     << "Tunora returned data the app could not read.";
    QTest::newRow("filter syntax is text") << twoSongs() << "a),title.eq.x" << 2 << QString();
    QTest::newRow("a percent sign is text") << twoSongs() << "100%" << 2 << QString();
}

void SearchRequestsTest::answersAndFailures()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, query);
    QFETCH(int, songs);
    QFETCH(QString, message);
    m_server->respond("GET", workerSearchPath, response);
    MacSearchViewModel model;
    model.setClock(m_clock.get());
    model.setLibrary(m_library.get());
    model.setIsOnScreen(true);
    // The padding must not reach the worker: the query it receives is compared with the bare text
    // below.
    model.setQuery(QStringLiteral("  ") + query + QStringLiteral("\n"));
    m_clock->advance(250ms);
    QVERIFY(model.isSearching());
    // The limit lies above the 15 s a request may take, so a request that hangs ends with its own
    // timeout message instead of a bare test failure.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSearching(), 20000);

    QCOMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 1);
    QCOMPARE(lastWorkerQuery(), query);
    QCOMPARE(model.errorMessage(), message);
    QCOMPARE(model.hasError(), !message.isEmpty());
    QCOMPARE(model.songs()->count(), songs);
    // After a failure the error text is what counts, so the no-results state is compared only for
    // answers that were read.
    if (message.isEmpty())
        QCOMPARE(model.showsNoResults(), songs == 0);
}

// Waiting out the full timeout would make the test slow, so the 15 s are read from the recorded
// request, and running out of time is tried on a second request with a shortened limit.
void SearchRequestsTest::aStalledAnswerKeepsSearchingUntilItsTimeout()
{
    m_server->respond("GET", workerSearchPath, FixtureResponse::stall());
    MacSearchViewModel model;
    model.setClock(m_clock.get());
    model.setLibrary(m_library.get());
    model.setIsOnScreen(true);
    model.setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 1);
    QCOMPARE(m_client->requests.last().timeout, std::chrono::milliseconds(15s));
    QVERIFY(model.isSearching());

    // A newer query ends the stalled one silently; its own request runs out of time.
    m_client->shortenedTimeout = 300ms;
    model.setQuery(QStringLiteral("gakondo"));
    QVERIFY(!model.hasError());
    QVERIFY(model.isSearching());
    m_clock->advance(250ms);
    // Counted as sent, not as served: on a loaded machine the shortened time can run out before
    // the request reaches the server.
    const auto workerSearchesSent = [this] {
        return int(std::count_if(m_client->requests.cbegin(), m_client->requests.cend(),
                                 [](const HttpRequest &request) { return request.url.path().endsWith(workerSearchPath); }));
    };
    QTRY_COMPARE(workerSearchesSent(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSearching(), 20000);
    QCOMPARE(model.errorMessage(), MusicLibrary::timedOutMessage);
}

// Only the search address points to a port where nothing listens; the data address is still the
// fixture server. The fixed text names neither host nor port.
void SearchRequestsTest::unreachableWorkerShowsAFixedText()
{
    AppConfiguration configuration{.supabaseURL = m_server->baseUrl(), .supabaseKey = "pk-test"};
    configuration.searchAPIURL = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
    // Local to the test and declared before the model, so the model that points to it is destroyed
    // first.
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, m_client), nullptr, nullptr,
                         nullptr, nullptr);
    MacSearchViewModel model;
    model.setClock(m_clock.get());
    model.setLibrary(&library);
    model.setIsOnScreen(true);
    model.setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSearching(), 20000);
    QCOMPARE(model.errorMessage(), QStringLiteral("Could not connect to the server."));
}

// The second body is valid JSON with a number where the song list belongs, so it fails on its
// shape and not in the parser. It must give the same text as the HTML page in the desktop table.
void SearchRequestsTest::compactPageShowsTheSameFailures_data()
{
    QTest::addColumn<FixtureResponse>("response");
    QTest::addColumn<QString>("message");

    QTest::newRow("server error") << FixtureResponse::withStatus(500) << "The catalog request failed (500).";
    QTest::newRow("unreadable body") << FixtureResponse::ok("{\"songs\":3}") << "Tunora returned data the app could not read.";
}

void SearchRequestsTest::compactPageShowsTheSameFailures()
{
    QFETCH(FixtureResponse, response);
    QFETCH(QString, message);
    // The first request gets the row's failure and the one sent by retry() gets the two songs.
    m_server->respondInOrder("GET", workerSearchPath, {response, twoSongs()});
    // The page's home load is still under way when the test ends: stopped, it must unwind before
    // the process exits rather than stay suspended (a leak at exit, seen under load).
    m_server->respondInOrder("GET", "/rest/v1/songs", {FixtureResponse::ok("[]").after(60s)});
    SearchViewModel model;
    model.setClock(m_clock.get());
    model.setLibrary(m_library.get());
    // The query is set before the page goes on screen here, so it is the arrival that starts the
    // search.
    model.setQuery(QStringLiteral("gospel"));
    model.setIsOnScreen(true);
    m_clock->advance(300ms);
    QTRY_COMPARE_WITH_TIMEOUT(model.pageState(), SearchViewModel::PageState::Failed, 20000);
    QCOMPARE(model.errorMessage(), message);
    // The clock is not moved again, as a retry has no pause. The answer has no top results, so the
    // page reports none until the songs tab is chosen.
    model.retry();
    QTRY_COMPARE_WITH_TIMEOUT(model.pageState(), SearchViewModel::PageState::NoResults, 20000);
    model.setSelectedTab(ResultTab::songs);
    QCOMPARE(model.rows().size(), 2);
    // One request for the failure and one for the retry; changing the tab costs nothing.
    QCOMPARE(m_server->requestsTo("GET", workerSearchPath).size(), 2);
}

QTEST_GUILESS_MAIN(SearchRequestsTest)
#include "tst_searchrequests.moc"

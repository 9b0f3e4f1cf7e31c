/*
 * Checks the view models behind the browse pages without showing a page. For news and the
 * catalogue a real MusicLibrary is fed by fake repositories that answer, fail or hold on demand: a
 * test sets the answer, starts a load on the store or through the model, and reads the state,
 * message and rows the model derives. One test puts the real repository and a TLS server in place
 * of the fakes, and the history test uses the real player. Holding an answer is what makes the
 * loading states visible, so it must come before the load.
 */
#include "../catalog/CatalogRows.h"
#include "../catalog/CatalogTestSupport.h"
#include "../catalog/FakeRepositories.h"
#include "BrowseCatalogModel.h"
#include "CatalogError.h"
#include "FixtureServer.h"
#include "LocalizedText.h"
#include "ManualClock.h"
#include "MacHistoryViewModel.h"
#include "MacLikesViewModel.h"
#include "MacNewsViewModel.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "ScopedEnvironmentVariable.h"
#include "ScriptedBrowseProfile.h"
#include "SpringMotion.h"
#include "StrictJsonWriter.h"
#include "SupabaseCatalogRepository.h"
#include "TestCertificateAuthority.h"
#include "WaitFor.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;
using State = BrowseCatalogModel::State;

namespace {

// Names the articles n1, n2 and so on by their place in the list, so a filter's result can be
// given as ids. All share one time, from which the expected ages are counted.
QList<NewsArticle> articlesIn(const QStringList &categories)
{
    QList<NewsArticle> list;
    for (qsizetype i = 0; i < categories.size(); ++i)
        list.append(NewsArticle{.id = QStringLiteral("n%1").arg(i + 1), .title = "Article", .slug = "article",
                                .category = categories.at(i), .publishedAt = "2025-01-01T00:00:00Z"});
    return list;
}

QStringList idsOf(const QList<NewsArticle> &articles)
{
    QStringList ids;
    for (const NewsArticle &article : articles)
        ids.append(article.id);
    return ids;
}

HomeCatalog catalogue(int releases, int artists)
{
    HomeCatalog home;
    for (int i = 1; i <= releases; ++i)
        home.newReleases.append(song(QStringLiteral("n%1").arg(i)));
    // A trending song is there in any case, so catalogue(12, 0) gives an artists page nothing
    // while the catalogue itself holds songs.
    home.trending.append(song(QStringLiteral("t1")));
    for (int i = 1; i <= artists; ++i)
        home.featuredArtists.append(artist(QStringLiteral("a%1").arg(i)));
    return home;
}

} // namespace

// The browse pages' rules: the news chips and their filter, what each page's body shows for the
// store's data and load, Try Again, the signed-in likes read, and bad answers of a real server.
class BrowseModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newsCategoriesAndFilter_data();
    void newsCategoriesAndFilter();
    void newsBodyFollowsTheStore();
    void relativeTimesMoveOnEachMinute();
    void catalogueBodyFollowsTheStore_data();
    void catalogueBodyFollowsTheStore();
    void catalogueTryAgainAndAFailedReload();
    void aPageOnScreenLoadsWhatALeftPageStopped();
    void badAnswersShowTheirText_data();
    void badAnswersShowTheirText();
    void likesReadTheSummaryOnScreen();
    void historyFollowsTheListByMoves_data();
    void historyFollowsTheListByMoves();
    void springSettlesAsAsked();

private:
    std::optional<ScopedEnvironmentVariable> m_trust;
};

// Makes the test certificate authority trusted for the whole run; the TLS server of
// badAnswersShowTheirText needs it before the first connection.
void BrowseModelTest::initTestCase()
{
    m_trust.emplace(TestCertificateAuthority::trusted().trustThroughEnvironment());
}

void BrowseModelTest::cleanupTestCase()
{
    m_trust.reset();
}

// Each row gives the articles' categories, the chips they make, the chip chosen and the ids left.
// Chips compare by exact case while the filter ignores it, and the rows pin down where the two
// differ.
void BrowseModelTest::newsCategoriesAndFilter_data()
{
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("shown");

    // The same word with one code point for the accented letter and with a plain e and a combining
    // accent; a plain string comparison takes them for different.
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    QTest::newRow("sorted, each once") << QStringList{"Releases", "Culture", "Releases"}
                                       << QStringList{"All", "Culture", "Releases"} << "All"
                                       << QStringList{"n1", "n2", "n3"};
    QTest::newRow("one chip shows its articles") << QStringList{"Releases", "Culture", "Releases"}
                                                 << QStringList{"All", "Culture", "Releases"} << "Releases"
                                                 << QStringList{"n1", "n3"};
    // Choosing music also finds Music, so n1 and n2 both stay although the chips are apart.
    QTest::newRow("case makes two chips, either shows both")
        << QStringList{"music", "Music"} << QStringList{"All", "Music", "music"} << "music"
        << QStringList{"n1", "n2"};
    // By code point Z (U+005A) comes before a (U+0061) and z (U+007A), and the accented capital
    // (U+00C9) last; a dictionary order would put afro first. ZED finds Zed, the third article.
    QTest::newRow("code points: capitals first, accents last")
        << QStringList{"zouk", "\u00c9v\u00e9nements", "Zed", "afro"}
        << QStringList{"All", "Zed", "afro", "zouk", "\u00c9v\u00e9nements"} << "ZED" << QStringList{"n3"};
    // Two spaces are not empty, so they make a chip, and a space (U+0020) sorts before P.
    QTest::newRow("empty left out, blanks kept") << QStringList{"", "  ", "Pop"} << QStringList{"All", "  ", "Pop"}
                                                 << "All" << QStringList{"n1", "n2", "n3"};
    QTest::newRow("no category: no chip but All") << QStringList{"", ""} << QStringList{"All"} << "All"
                                                  << QStringList{"n1", "n2"};
    // The chip shows the composed spelling, which came first here, and choosing the other spelling
    // still finds both articles.
    QTest::newRow("canonically equal spellings are one chip")
        << QStringList{composed, decomposed} << QStringList{"All", composed} << decomposed << QStringList{"n1", "n2"};
    // Ignoring case does not mean ignoring accents: cafe finds Cafe alone.
    QTest::newRow("accents count") << QStringList{"Cafe", composed} << QStringList{"All", "Cafe", composed} << "cafe"
                                   << QStringList{"n1"};
    // The exact word All means no filter, even when a category bears that name, so Pop's article
    // n2 stays.
    QTest::newRow("a category named All is a second All chip")
        << QStringList{"All", "Pop"} << QStringList{"All", "All", "Pop"} << "All" << QStringList{"n1", "n2"};
    // In lower case it is an ordinary category to look for, which finds n1, whose category is All.
    QTest::newRow("not exactly All filters") << QStringList{"All", "Pop"} << QStringList{"All", "All", "Pop"} << "all"
                                             << QStringList{"n1"};
    QTest::newRow("a chosen chip no article has") << QStringList{"Pop"} << QStringList{"All", "Pop"} << "Rock"
                                                  << QStringList{};
}

void BrowseModelTest::newsCategoriesAndFilter()
{
    QFETCH(QStringList, categories);
    QFETCH(QStringList, chips);
    QFETCH(QString, chosen);
    QFETCH(QStringList, shown);

    const QList<NewsArticle> articles = articlesIn(categories);
    QCOMPARE(MacNewsViewModel::categoriesOf(articles), chips);
    const LocalizedText text(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(idsOf(MacNewsViewModel::filtered(articles, chosen, text)), shown);
}

void BrowseModelTest::relativeTimesMoveOnEachMinute()
{
    auto news = std::make_shared<FakeNewsRepository>();
    MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, news);
    ManualClock clock;
    QDateTime now(QDate(2025, 1, 1), QTime(0, 5), Qt::UTC);
    MacNewsViewModel model;
    model.setClock(&clock);
    // Captured by reference, so that setting now later moves the model's wall time without
    // touching the clock that ticks.
    model.setNow([&now] { return now; });
    model.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model.setLibrary(&library);
    news->articles.answer(articlesIn({"Pop"}));
    tunora::test::waitFor(library.loadNews(false));
    const auto shown = [&] { return model.filteredArticleValues().first().toMap().value("publishedText").toString(); };
    QCOMPARE(shown(), QStringLiteral("5m ago"));

    // The text moves only on the minute's tick, not on every look at the wall clock.
    now = now.addSecs(60);
    // The wall time already makes the age six minutes, but the clock is one second short of its
    // tick.
    clock.advance(59s);
    QCoreApplication::processEvents();
    QCOMPARE(shown(), QStringLiteral("5m ago"));
    clock.advance(1s);
    QTRY_COMPARE(shown(), QStringLiteral("6m ago"));
    // From 00:06 to 01:01, an age of 61 minutes, which is given in whole hours.
    now = now.addSecs(55 * 60);
    clock.advance(60s);
    QTRY_COMPARE(shown(), QStringLiteral("1 hours ago"));
}

void BrowseModelTest::newsBodyFollowsTheStore()
{
    auto news = std::make_shared<FakeNewsRepository>();
    MusicLibrary library(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, news);
    MacNewsViewModel model;
    model.setNow([] { return QDateTime(QDate(2025, 1, 1), QTime(2, 0), Qt::UTC); });
    model.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model.setLibrary(&library);
    // Nothing held, nothing under way: the feed has nothing.
    QCOMPARE(model.contentState(), State::Empty);

    // The first load runs: placeholders; it fails: its text.
    news->articles.hold();
    // The load runs up to the held answer within this call, so the state can be checked at once.
    auto load = library.loadNews(false);
    QCOMPARE(model.contentState(), State::Placeholder);
    news->articles.releaseWithError(CatalogError::server(502));
    tunora::test::waitFor(std::move(load));
    QCOMPARE(model.contentState(), State::Failed);
    QCOMPARE(model.message(), QStringLiteral("The catalog request failed (502)."));

    // Try Again forces a load, which brings articles.
    news->articles.answer(articlesIn({"Pop", "Rock", "pop"}));
    model.retry();
    QTRY_COMPARE(model.contentState(), State::Content);
    QCOMPARE(model.categories(), (QStringList{"All", "Pop", "Rock", "pop"}));
    const QVariantMap first = model.filteredArticleValues().first().toMap();
    QCOMPARE(first.value("category").toString(), QStringLiteral("POP"));
    QCOMPARE(first.value("publishedText").toString(), QStringLiteral("2 hours ago"));

    // A chip, then a reload with other categories only: nothing found, the chip stays chosen.
    model.setSelectedCategory(QStringLiteral("pop"));
    QCOMPARE(model.filteredArticles().size(), 2);
    news->articles.answer(articlesIn({"Jazz"}));
    tunora::test::waitFor(library.loadNews(true));
    QCOMPARE(model.selectedCategory(), QStringLiteral("pop"));
    // Jazz is held by the store, yet the state goes by what the chip leaves, which is nothing.
    QCOMPARE(model.contentState(), State::Empty);
    model.setSelectedCategory(QStringLiteral("All"));
    QCOMPARE(model.contentState(), State::Content);

    // A failed reload keeps the articles.
    news->articles.fail(CatalogError::server(500));
    tunora::test::waitFor(library.loadNews(true));
    QCOMPARE(library.newsState().status(), LoadState::Status::Failed);
    QCOMPARE(model.contentState(), State::Content);
    QCOMPARE(model.message(), QString());

    // A cancelled first load is never shown as a failure.
    auto other = std::make_shared<FakeNewsRepository>();
    MusicLibrary fresh(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr, nullptr, other);
    // The same model is given a store that holds nothing, so what it showed from the first one
    // must go.
    model.setLibrary(&fresh);
    other->articles.hold();
    std::stop_source stop;
    auto cancelled = fresh.loadNews(false, stop.get_token());
    stop.request_stop();
    tunora::test::waitFor(std::move(cancelled));
    QCOMPARE(model.contentState(), State::Empty);
    QCOMPARE(model.message(), QString());
}

void BrowseModelTest::catalogueBodyFollowsTheStore_data()
{
    QTest::addColumn<int>("held"); // -1: no catalogue; else the number of releases and of artists
    QTest::addColumn<LoadState>("load");
    QTest::addColumn<State>("state");

    QTest::newRow("never loaded") << -1 << LoadState::idle() << State::Placeholder;
    QTest::newRow("first load runs") << -1 << LoadState::loading() << State::Placeholder;
    QTest::newRow("first load failed") << -1 << LoadState::failed("Down") << State::Failed;
    QTest::newRow("nothing in it") << 0 << LoadState::loaded() << State::Empty;
    QTest::newRow("filled") << 12 << LoadState::loaded() << State::Content;
    QTest::newRow("filled, reload runs") << 12 << LoadState::loading() << State::Content;
    QTest::newRow("filled, reload failed") << 12 << LoadState::failed("Down") << State::Content;
    QTest::newRow("empty, reload failed") << 0 << LoadState::failed("Down") << State::Empty;
}

void BrowseModelTest::catalogueBodyFollowsTheStore()
{
    QFETCH(int, held);
    QFETCH(LoadState, load);
    QFETCH(State, state);
    // The arguments are whether a catalogue is held, how many items the page has in it, and the
    // load. -1 becomes false with a count of 0, while 0 is a catalogue that is there but empty:
    // the first shows a failed load, the second stays Empty.
    QCOMPARE(BrowseCatalogModel::stateFor(held >= 0, std::max(held, 0), load), state);
}

void BrowseModelTest::catalogueTryAgainAndAFailedReload()
{
    auto catalog = std::make_shared<FakeCatalogRepository>();
    MusicLibrary library(catalog, nullptr, nullptr, nullptr, nullptr);
    BrowseCatalogModel model;
    model.setLibrary(&library);
    QCOMPARE(model.releasesState(), State::Placeholder);
    QCOMPARE(model.artistsState(), State::Placeholder);

    catalog->home.fail(CatalogError::invalidResponse());
    tunora::test::waitFor(library.loadHome(false));
    QCOMPARE(model.releasesState(), State::Failed);
    QCOMPARE(model.artistsState(), State::Failed);
    QCOMPARE(model.message(), QStringLiteral("Tunora returned data the app could not read."));

    // Held before the retry, so that the placeholder can be seen in place of the failure.
    catalog->home.hold();
    model.retry();
    QCOMPARE(model.releasesState(), State::Placeholder);
    catalog->home.release(catalogue(12, 0));
    QTRY_COMPARE(model.releasesState(), State::Content);
    QCOMPARE(model.artistsState(), State::Empty);
    QCOMPARE(model.releases().size(), 12);
    QCOMPARE(model.releases().first().toMap().value("id").toString(), QStringLiteral("n1"));

    catalog->home.fail(CatalogError::server(500));
    tunora::test::waitFor(library.loadHome(true));
    QCOMPARE(model.releasesState(), State::Content);
    QCOMPARE(model.message(), QString());
}

void BrowseModelTest::aPageOnScreenLoadsWhatALeftPageStopped()
{
    auto catalog = std::make_shared<FakeCatalogRepository>();
    MusicLibrary library(catalog, nullptr, nullptr, nullptr, nullptr);
    BrowseCatalogModel model;
    model.setLibrary(&library);
    catalog->home.hold();
    // Off screen, the page loads nothing.
    QCoreApplication::processEvents();
    QCOMPARE(catalog->home.calls(), 0);

    // Home's load, stopped by leaving Home: the store goes back to idle with nothing held.
    std::stop_source homeLeft;
    // The fake counts the call and then holds, so this load stays under way until homeLeft stops
    // it.
    QCoro::Task<> homeLoad = library.loadHome(false, homeLeft.get_token());
    QCOMPARE(catalog->home.calls(), 1);
    // The page arrives while Home's load runs, and the stop comes after; the second call counted
    // below is the page's own load.
    model.setIsOnScreen(true);
    homeLeft.request_stop();
    tunora::test::waitFor(std::move(homeLoad));
    QTRY_COMPARE(catalog->home.calls(), 2);
    QCOMPARE(model.releasesState(), State::Placeholder);
    catalog->home.release(catalogue(3, 2));
    QTRY_COMPARE(model.releasesState(), State::Content);
    QCOMPARE(model.artistsState(), State::Content);

    // With a catalogue held, coming on screen again loads nothing more.
    model.setIsOnScreen(false);
    model.setIsOnScreen(true);
    QCoreApplication::processEvents();
    QCOMPARE(catalog->home.calls(), 2);
}

void BrowseModelTest::badAnswersShowTheirText_data()
{
    QTest::addColumn<FixtureResponse>("songs");
    QTest::addColumn<QString>("message");

    QTest::newRow("server error") << FixtureResponse::withStatus(500) << "The catalog request failed (500).";
    QTest::newRow("unauthorised") << FixtureResponse::withStatus(401) << "The catalog request failed (401).";
    QTest::newRow("not found") << FixtureResponse::withStatus(404) << "The catalog request failed (404).";
    QTest::newRow("malformed JSON") << FixtureResponse::ok("[{\"id\":") << "Tunora returned data the app could not read.";
    QTest::newRow("no answer in time") << FixtureResponse::stall() << MusicLibrary::timedOutMessage;
}

// Runs the real repository against a local TLS server. Songs fail while artists answer well, and
// both pages must fail all the same, since the store takes the catalogue whole or not at all.
void BrowseModelTest::badAnswersShowTheirText()
{
    QFETCH(FixtureResponse, songs);
    QFETCH(QString, message);
    FixtureServer server(FixtureServer::Transport::Tls);
    // Keeps its usual timeout except for the row that stalls, which gets one second so that the
    // test need not sit out the full wait.
    auto client = std::make_shared<RecordingHTTPClient>();
    if (songs.stalls())
        client->shortenedTimeout = 1000ms;
    // Two bad answers are queued, so a second songs request in the same load would meet one too.
    server.respondInOrder("GET", "/rest/v1/songs", {songs, songs});
    server.respond("GET", "/rest/v1/artists", FixtureResponse::ok(list({artistRow("a1")})));
    AppConfiguration configuration{.supabaseURL = server.baseUrl(), .supabaseKey = "pk-test"};
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, client), nullptr, nullptr,
                         nullptr, nullptr);
    BrowseCatalogModel model;
    model.setLibrary(&library);

    tunora::test::waitFor(library.loadHome(false));
    QCOMPARE(model.releasesState(), State::Failed);
    QCOMPARE(model.artistsState(), State::Failed);
    QCOMPARE(model.message(), message);

    // Try Again recovers; an empty answer is the empty form.
    client->shortenedTimeout.reset();
    // From here songs answer with an empty list, and artists still with a1, so one page ends Empty
    // and the other with Content.
    server.respond("GET", "/rest/v1/songs", FixtureResponse::ok("[]"));
    model.retry();
    QCOMPARE(model.releasesState(), State::Placeholder);
    QTRY_COMPARE_WITH_TIMEOUT(model.releasesState(), State::Empty, 20000);
    QCOMPARE(model.artistsState(), State::Content);
    QCOMPARE(model.artists().first().toMap().value("slug").toString(), QStringLiteral("slug-a1"));
}

void BrowseModelTest::likesReadTheSummaryOnScreen()
{
    // Declared before the model, which is given a bare pointer to it, so it is destroyed after the
    // model.
    ScriptedBrowseProfile repository;
    repository.holding = true;
    MacLikesViewModel model;
    model.setRepository(&repository);
    QCOMPARE(repository.calls, 0);

    // Coming on screen reads; leaving stops the read, which shows nothing.
    model.setIsOnScreen(true);
    QCOMPARE(repository.calls, 1);
    QCOMPARE(model.state(), State::Placeholder);
    model.setIsOnScreen(false);
    QTRY_COMPARE(repository.waiting, 0);
    QCOMPARE(model.state(), State::Placeholder);
    QCOMPARE(model.message(), QString());

    // A failure says why; Try Again reads again and lists the songs.
    repository.holding = false;
    repository.fails = true;
    model.setIsOnScreen(true);
    QTRY_COMPARE(model.state(), State::Failed);
    QCOMPARE(model.message(), QStringLiteral("Sign in to see your recommendations."));
    repository.fails = false;
    repository.summary = ScriptedBrowseProfile::liked(3);
    model.load();
    QTRY_COMPARE(model.state(), State::Content);
    QCOMPARE(model.summaryValue().value<ProfileSummary>().likedSongs.size(), 3);

    // A failed read keeps the list; an account without likes is the empty form.
    repository.fails = true;
    model.load();
    // The fourth read: one stopped, one refused, one with three songs, and this refusal. The count
    // is polled because the state does not change.
    QTRY_COMPARE(repository.calls, 4);
    QCOMPARE(model.state(), State::Content);
    repository.fails = false;
    repository.summary = ScriptedBrowseProfile::liked(0);
    // Coming back reads again although a list is held, unlike the catalogue pages; that is how the
    // empty summary arrives.
    model.setIsOnScreen(false);
    model.setIsOnScreen(true);
    QTRY_COMPARE(model.state(), State::Empty);

    // Without a profile service there is nothing to list.
    MacLikesViewModel alone;
    alone.setIsOnScreen(true);
    QCOMPARE(alone.state(), State::Empty);
}

// Entry i of each list belongs to play i. Counting moves, inserts and removes apart shows that the
// model changes single rows and does not rebuild the list.
void BrowseModelTest::historyFollowsTheListByMoves_data()
{
    QTest::addColumn<int>("remembered"); // songs h1, h2, ... the player starts with
    QTest::addColumn<QStringList>("plays");
    QTest::addColumn<QList<int>>("moves"); // rows moved by each play
    QTest::addColumn<QList<int>>("inserts");
    QTest::addColumn<QList<int>>("removes");

    // From h1 h2 h3: h2 moves to the top (h2 h1 h3), then h3 does (h3 h2 h1); the last play finds
    // h3 on top already and moves nothing.
    QTest::newRow("played again, from the middle and the bottom")
        << 3 << QStringList{"h2", "h3", "h3"} << QList<int>{1, 1, 0} << QList<int>{0, 0, 0} << QList<int>{0, 0, 0};
    QTest::newRow("a new song on top, then an older one again")
        << 3 << QStringList{"new1", "h3", "new2"} << QList<int>{0, 1, 0} << QList<int>{1, 0, 1} << QList<int>{0, 0, 0};
    // new1 goes in and h30 drops off; h29, by then at the bottom, moves up; new2 goes in and h28
    // drops off.
    QTest::newRow("thirty held: a new song pushes the oldest out")
        << 30 << QStringList{"new1", "h29", "new2"} << QList<int>{0, 1, 0} << QList<int>{1, 0, 1}
        << QList<int>{1, 0, 1};
    QTest::newRow("from nothing") << 0 << QStringList{"new1", "new2", "new1"} << QList<int>{0, 0, 1}
                                  << QList<int>{1, 1, 0} << QList<int>{0, 0, 0};
}

void BrowseModelTest::historyFollowsTheListByMoves()
{
    QFETCH(int, remembered);
    QFETCH(QStringList, plays);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, inserts);
    QFETCH(QList<int>, removes);

    PlaybackRig rig;
    QList<Song> songs;
    for (int i = 1; i <= remembered; ++i)
        songs.append(song(QStringLiteral("h%1").arg(i)));
    // Stored before the start, so that the player finds these songs as its history.
    rig.defaults->setData(PlayerController::recentlyPlayedKey, StrictJsonWriter::write(songs));
    PlayerController &player = rig.start();
    if (player.isAutoPlayEnabled())
        player.toggleAutoPlay();

    MacHistoryViewModel model;
    model.setPlayer(&player);
    // Watches the model's changes and indexes for contradictions and reports one as a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto rowsOf = [](const MacHistoryViewModel &history) {
        QStringList rows;
        for (int row = 0; row < history.rowCount(); ++row) {
            const QModelIndex at = history.index(row);
            rows.append(QStringLiteral("%1:%2:%3").arg(at.data(MacHistoryViewModel::SongIDRole).toString(),
                                                       at.data(MacHistoryViewModel::RankRole).toString(),
                                                       at.data(MacHistoryViewModel::SongRole).toMap().value("title").toString()));
        }
        return rows;
    };
    // A fresh model on the same player gives the rows built from scratch; the model updated step
    // by step must match it.
    const auto recomputed = [&] {
        MacHistoryViewModel fresh;
        fresh.setPlayer(&player);
        return rowsOf(fresh);
    };
    QCOMPARE(model.count(), remembered);
    QCOMPARE(rowsOf(model), recomputed());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (qsizetype i = 0; i < plays.size(); ++i) {
        // A row held across the play keeps pointing at its song wherever it goes.
        const QPersistentModelIndex held = model.rowCount() > 0 ? model.index(model.rowCount() - 1) : QModelIndex();
        // Read before the play, because the index may point nowhere afterwards.
        const QString heldID = held.data(MacHistoryViewModel::SongIDRole).toString();
        moved.clear();
        inserted.clear();
        removed.clear();
        const QString id = plays.at(i);
        // Decides the way in: a listed song is played by its ID through the model, a new one
        // through the player, since the model has no row for it.
        const bool listed = std::any_of(player.recentlyPlayed().cbegin(), player.recentlyPlayed().cend(),
                                        [&](const Song &played) { return played.id == id; });
        if (listed)
            model.playSong(id);
        else
            playAlone(player, song(id));
        QTRY_COMPARE(player.recentlyPlayed().first().id, id);

        QCOMPARE(rowsOf(model), recomputed());
        QCOMPARE(rowsOf(model).first(), QStringLiteral("%1:1:Title %1").arg(id));
        QCOMPARE(moved.size(), moves.at(i));
        QCOMPARE(inserted.size(), inserts.at(i));
        QCOMPARE(removed.size(), removes.at(i));
        // With thirty held the bottom row is h30, which new1 pushes out; its index turns invalid
        // and there is nothing to compare. On the next play the bottom row h29 moves to the top
        // and its index must follow.
        if (held.isValid())
            QCOMPARE(held.data(MacHistoryViewModel::SongIDRole).toString(), heldID);
    }
    // A reset would invalidate held indexes and make a view build its rows anew.
    QCOMPARE(resets.size(), 0);
}

void BrowseModelTest::springSettlesAsAsked()
{
    // Steps the animation's own rule from 1 to 1.04 and checks the overshoot and the time of the
    // first peak that a 0.25 s response with 0.75 damping asks for.
    const double spring = SpringMotion::springOf(0.25, 0.75);
    const double damping = SpringMotion::dampingOf(0.25, 0.75);
    double value = 1;
    double velocity = 0;
    double peak = 1;
    int peakStep = 0;
    for (int step = 1; step <= 200; ++step) {
        // The factors are per step, so velocity is not multiplied by the step length here, while
        // the value below is. Velocity goes first and the value then moves by the new one. The
        // first step starts from a pull of spring * 0.04.
        velocity += spring * (1.04 - value) - damping * velocity;
        value += velocity * SpringMotion::step;
        // Strictly greater, so peakStep keeps the first step at the highest value; with damping
        // later swings stay lower.
        if (value > peak) {
            peak = value;
            peakStep = step;
        }
    }
    QVERIFY(std::abs(value - 1.04) < 1e-6);
    // Overshoot as a share of the 0.04 travelled. For damping 0.75 the formula gives about 0.028,
    // a peak near 1.0411.
    const double overshoot = (peak - 1.04) / 0.04;
    const double zeta = 0.75;
    const double expected = std::exp(-M_PI * zeta / std::sqrt(1 - zeta * zeta));
    QVERIFY2(std::abs(overshoot - expected) < 0.003, qPrintable(QString::number(overshoot)));
    // Half a period of the damped swing: 0.25 / (2 * 0.661) is about 0.189 s. The measured peak
    // falls on a whole step, hence the tolerance.
    const double peakTime = 0.25 / (2 * std::sqrt(1 - zeta * zeta));
    QVERIFY2(std::abs(peakStep * SpringMotion::step - peakTime) < 0.017, qPrintable(QString::number(peakStep)));
}

QTEST_MAIN(BrowseModelTest)
#include "tst_browsemodel.moc"

/*
 * Drives the Search section of the whole shell against a locally started backend, once with the
 * search worker configured and once without. Searches pass from the page's model through the
 * library to a counting wrapper around the real repository, whose HTTP client records its
 * requests, so the test can check both what was found and how often it was asked for. The backend
 * and player rig are started once for all rows; the repository, library and window are made anew
 * in each, and any warning collected during a row fails it.
 */
#include "../catalog/CatalogTestSupport.h"
#include "GenreSongsViewModel.h"
#include "MacRootViewModel.h"
#include "MacSearchViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ShellEndToEndFixture.h"
#include "SupabaseCatalogRepository.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// The app's repository, counting the searches the pages ask of it.
class CountingRepository final : public CatalogRepository {
public:
    explicit CountingRepository(std::shared_ptr<CatalogRepository> inner) : m_inner(std::move(inner)) {}
    // The query texts in the order they were asked for, repeats included; the test compares and
    // counts them.
    QStringList searches;

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override
    {
        return m_inner->fetchHomeCatalog(std::move(stop));
    }
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override
    {
        // Recorded before the query is moved on, and as soon as the call is made, so a search that
        // later fails or is stopped still counts.
        searches.append(query);
        return m_inner->search(std::move(query), std::move(stop));
    }
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) override
    {
        return m_inner->songDetail(std::move(slug), std::move(stop));
    }
    QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) override
    {
        return m_inner->artist(std::move(slug), std::move(stop));
    }
    QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) override
    {
        return m_inner->songs(std::move(artist), std::move(stop));
    }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override
    {
        return m_inner->fetchAllSongs(std::move(stop));
    }

private:
    std::shared_ptr<CatalogRepository> m_inner;
};

// Letter case is ignored, so a song filed under "gakondo" counts as "Gakondo".
bool hasGenre(const Song &song, const QString &genre)
{
    return song.genres().contains(genre, Qt::CaseInsensitive);
}

} // namespace

// The Search section in the shell over the app's own repository and store and the local backend,
// by the search worker and by the data API: a chip searches once and finds the genre and its
// songs, a tile opens the genre's songs and nothing else.
class SearchEndToEndTest : public QObject, private ShellEndToEndFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void chipAndTileFindTheCatalogue_data();
    void chipAndTileFindTheCatalogue();
};

void SearchEndToEndTest::initTestCase()
{
    startBackend();
    m_rig = std::make_unique<PlaybackRig>();
    m_rig->start();
}

void SearchEndToEndTest::cleanupTestCase()
{
    stopAll();
}

void SearchEndToEndTest::init()
{
    // A new collector for each row, so that one row's warnings are not charged to the next.
    m_warnings = std::make_unique<WarningCollector>();
}

void SearchEndToEndTest::cleanup()
{
    const QStringList warnings = takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void SearchEndToEndTest::chipAndTileFindTheCatalogue_data()
{
    QTest::addColumn<bool>("worker");
    QTest::newRow("search worker") << true;
    QTest::newRow("data API") << false;
}

void SearchEndToEndTest::chipAndTileFindTheCatalogue()
{
    QFETCH(bool, worker);
    QJsonObject more;
    // The key is added only for the worker row; in the other it stays absent, and the catalogue
    // searches without a worker host.
    if (worker)
        more.insert("SearchAPIHost", m_server.host());
    // Kept by the test as well as by the repository, so that the requests sent can be counted
    // below.
    const auto http = std::make_shared<RecordingHTTPClient>();
    const auto repository = std::make_shared<CountingRepository>(backendCatalogue(more, http));
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);

    // Declared after the library and the repository and so destroyed before them, including when a
    // failed check returns early: the QML holds a plain pointer to the library.
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\n"
                      "import Tunora.Shell\n"
                      "import Tunora.Pages\n"
                      "MacRootView {\n"
                      "    id: root\n"
                      "    sectionPages: ({ \"Search\": searchPage })\n"
                      "    destinationPages: ({ \"genre\": genrePage })\n"
                      "    Component { id: searchPage; MacSearchView { library: root.library; player: root.player } }\n"
                      "    Component { id: genrePage; GenreSongsView { library: root.library } }\n"
                      "}\n",
                      QUrl());
    QQuickItem *shell = harness.create(component,
                                       {{"library", QVariant::fromValue<QObject *>(&library)},
                                        {"player", QVariant::fromValue<QObject *>(&m_rig->controller())}},
                                       {1280, 900});
    QVERIFY(shell);
    auto *root = shell->property("model").value<MacRootViewModel *>();
    root->setSelectedSidebar(int(MacSidebarItem::Search));
    QQuickItem *stack = findItem(shell, QStringLiteral("stack:Search"));
    // Asked anew at each call, because the stack's current item changes when the tile opens the
    // genre page.
    const auto topPage = [&] { return stack->property("currentItem").value<QQuickItem *>(); };
    QQuickItem *page = topPage();
    QCOMPARE(page->objectName(), QStringLiteral("macSearchView"));
    auto *model = page->property("model").value<MacSearchViewModel *>();
    // The page must count itself as on screen before the chip is pressed; the last check of the
    // test relies on this state having been true.
    QTRY_VERIFY(model->isOnScreen());

    // The "Gakondo" chip: one search, which finds the genre and its songs.
    QQuickItem *chip = findItem(page, QStringLiteral("popularChip:Gakondo"));
    QVERIFY(chip);
    chip->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    QCOMPARE(model->query(), QStringLiteral("Gakondo"));
    // Both conditions are needed: before the search has started, isSearching() is false as well.
    // The long limit leaves room for a real backend.
    QTRY_VERIFY_WITH_TIMEOUT(!repository->searches.isEmpty() && !model->isSearching(), 30000);
    QVERIFY2(!model->hasError(), qPrintable(model->errorMessage()));
    // The whole list is compared, so a second search for the same text would fail here.
    QCOMPARE(repository->searches, QStringList{"Gakondo"});
    // The list above counts calls to the repository; this counts what went over HTTP, where one
    // call could have sent several requests.
    if (worker) {
        const qsizetype sent = std::count_if(http->requests.begin(), http->requests.end(), [](const HttpRequest &request) {
            return request.url.path() == QStringLiteral("/v1/search");
        });
        QCOMPARE(sent, 1);
    }
    QVERIFY(model->showsMatchingGenres());
    QCOMPARE(model->matchingGenres().first().name, QStringLiteral("Gakondo"));
    const QList<Song> &found = model->searchCatalog().songs;
    QVERIFY(std::count_if(found.begin(), found.end(), [](const Song &song) { return hasGenre(song, "Gakondo"); }) >= 2);
    QTRY_VERIFY(findItem(page, QStringLiteral("genreChip:Gakondo")));
    QTRY_VERIFY(findItem(page, QStringLiteral("topResultCard")));

    // Outside input is only ever searched as text.
    for (const QString &text : {QStringLiteral("a),title.eq.x"), QStringLiteral("100%")}) {
        // The first text has the brackets, commas and dots that give a data API filter its
        // structure, and the second a pattern wildcard. Each must cause exactly one more search
        // and end without an error; what it finds is not checked.
        const qsizetype before = repository->searches.size();
        model->setQuery(text);
        QTRY_VERIFY_WITH_TIMEOUT(repository->searches.size() == before + 1 && !model->isSearching(), 30000);
        QVERIFY2(!model->hasError(), qPrintable(text + ": " + model->errorMessage()));
    }

    // The "Hip Hop & Drill" tile: the genre's list, only its songs.
    model->setQuery(QString());
    QQuickItem *tile = nullptr;
    // The assignment sits inside the retried condition, so the tile is looked up again each time
    // until the emptied query has brought the genre tiles back.
    QTRY_VERIFY((tile = findItem(page, QStringLiteral("genreTile:Hip Hop & Drill"))));
    tile->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QTRY_COMPARE(topPage()->objectName(), QStringLiteral("genreSongsView"));
    QQuickItem *genrePage = topPage();
    QCOMPARE(genrePage->property("genre").toString(), QStringLiteral("Hip Hop & Drill"));
    auto *genreModel = genrePage->property("model").value<GenreSongsViewModel *>();
    // The genre page loads its own list, so its songs are read only after loading has ended, and
    // the error check tells a failed load from an empty one.
    QTRY_VERIFY_WITH_TIMEOUT(!genreModel->isLoading(), 30000);
    QVERIFY2(!genreModel->hasError(), qPrintable(genreModel->errorMessage()));
    const QList<Song> &songs = genreModel->songs()->songs();
    // Without a minimum the loop below would pass on an empty list.
    QVERIFY(songs.size() >= 2);
    for (const Song &song : songs)
        QVERIFY2(hasGenre(song, QStringLiteral("Hip Hop & Drill")), qPrintable(song.title));
    // Leaving the search page stopped its work; nothing more was searched for it.
    QVERIFY(!model->isOnScreen());
}

QTEST_MAIN(SearchEndToEndTest)
#include "tst_search_end_to_end.moc"
#include "PagesQmlModules.h"

/*
 * Runs the wide and the compact search page in a QML window against scripted collaborators and
 * checks what they draw, push and play. A test builds a page, gives it a query, moves a manual
 * clock past the typing delay, then lets the scripted repository answer or fail the waiting
 * request and polls until the page has followed. Items are looked up by object name, and
 * navigation is read back as maps of kind and value. Clock, repository, library and player belong
 * to the test object and are only lent to the page, so they exist before it and go after its
 * window has closed.
 */
#include "../downloads/DownloadRig.h"
#include "ImageCache.h"
#include "MacSearchViewModel.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "LibraryController.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "ScriptedLibraryRepository.h"
#include "ScriptedSearchRepository.h"
#include "SearchViewModel.h"
#include "SongMenuFixtures.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Refers to the plugin by symbol, so a static build links it in and its QML types can be imported.
// The macro defines code of its own and has to stay at global scope.
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// Walks the item tree depth first and lists a parent before its matching descendants. The root
// itself is not tested, names must match in full, and an item scrolled out of the window still
// counts because it is still visible to Qt Quick.
QList<QQuickItem *> findAll(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        // isVisible() is the effective state, which a hidden parent passes on to its children, so
        // skipping the whole branch loses no visible item.
        if (!child->isVisible())
            continue;
        if (child->objectName() == objectName)
            found.append(child);
        found += findAll(child, objectName);
    }
    return found;
}

// The first shown item of that name, or null.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    const QList<QQuickItem *> found = findAll(root, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

// Scene coordinates are the window's own, which is what QTest's mouse functions expect. The item
// has to lie inside the window for a click at this point to reach it.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(item->boundingRect().center()).toPoint();
}

// Builds the slug from the id, "s1" giving "s1-slug", so a pushed value shows which of the two the
// page navigated by.
Song song(const QString &id, const QString &title, std::optional<ArtistSummary> artist, const QString &genre)
{
    Song song;
    song.id = id;
    song.slug = id + QStringLiteral("-slug");
    song.title = title;
    song.artist = std::move(artist);
    song.primaryGenre = genre;
    return song;
}

// Ids and titles count from 0, so the first song is "t0", "Trending 0". The keyboard test rebuilds
// these titles to find the tiles; a count of 0 gives an empty list.
QList<Song> trending(int count)
{
    QList<Song> songs;
    for (int i = 0; i < count; ++i)
        songs.append(song(QStringLiteral("t%1").arg(i), QStringLiteral("Trending %1").arg(i), std::nullopt, "Pop"));
    return songs;
}

// One answer that serves both pages. Its three songs differ in their artist: one with all fields
// set, one whose last field is null, and none at all, which the compact page has to word itself.
SearchCatalog gospelAnswer()
{
    SearchCatalog answer;
    answer.songs = {song("s1", "Amahoro", ArtistSummary{"a1", "Amahoro Voices", "amahoro-voices"}, "Gospel"),
                    song("s2", "Ijuru", ArtistSummary{"a2", "Ikirezi", std::nullopt}, "Gospel"),
                    song("s3", "Murakoze", std::nullopt, "Gospel")};
    // Carries the same slug as the first song's artist, so the artist card and the top result's
    // artist link are expected to push the same value.
    Artist voices;
    voices.id = "a1";
    voices.name = "Amahoro Voices";
    voices.slug = "amahoro-voices";
    answer.artists = {voices};
    // The first song and the artist appear here as well as in their own lists; the tests count on
    // the top result not being taken out of the three songs.
    answer.topResults = {CatalogSearchHit{answer.songs.first()}, CatalogSearchHit{voices}};
    answer.suggestions = {SearchSuggestion{"sg1", "gospel choir", "genre"}, SearchSuggestion{"sg2", "Amahoro", "song"}};
    // The correction equals the query the tests send. The compact page is expected to offer it all
    // the same, and the wide page to leave it out.
    answer.correction = SearchSuggestion{"c1", "gospel", "genre"};
    return answer;
}

} // namespace

// Lets the enum travel through QVariant as a column of test data. It has to stand outside any
// namespace, hence the fully qualified name.
Q_DECLARE_METATYPE(tunora::test::MenuOpening)

// Both search pages and their cards as the user sees them: every state without a QML warning,
// what each click pushes or plays, and the play symbol against the player.
class SearchViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these four by name: the first pair once around the whole run, the second pair
    // around each data row, and cleanup() also after a row that failed.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row and reads its values with QFETCH.
    void discoverySections_data();
    void discoverySections();
    void chipsAndTiles();
    void resultsPerFilter();
    void searchByKeyboard_data();
    void searchByKeyboard();
    void searchingFailedAndNoResults();
    void comingBackKeepsTheResultsAndThePlace();
    void playSymbolFollowsThePlayer_data();
    void playSymbolFollowsThePlayer();
    void pausePlaysAnew();
    void hoverAndLinksOfTheSongTile();
    void compactPageStates();
    void choosingSearchTakesTheTyping_data();
    void choosingSearchTakesTheTyping();
    void compactSongRowsOpenTheSongMenu_data();
    void compactSongRowsOpenTheSongMenu();
    void theSearchFieldReportsItsBox();

private:
    // Returns null when the page could not be created, so callers check the result before using
    // it. The player is left out unless asked for.
    QQuickItem *showSearchPage(bool withPlayer = false);
    MacSearchViewModel *searchModel(QQuickItem *page) const
    {
        // The page owns its view model and exposes it as a property. The cast gives null if the
        // property is missing or holds another type.
        return page->property("model").value<MacSearchViewModel *>();
    }
    // Leaves the page with the answer applied and no search running. Its checks return from this
    // helper alone, so a failure is recorded but the calling test goes on to its next line.
    void searchFor(QQuickItem *page, const QString &query, const SearchCatalog &answer);
    void click(QQuickItem *item) { QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(item)); }

    // Made once for the whole run, unlike the members below it, which start afresh for each row.
    std::unique_ptr<AudioServer> m_audio;
    // Null unless the test needs a player. It is a member rather than a local because the page
    // keeps using the player until cleanup() closes the window.
    std::unique_ptr<PlaybackRig> m_rig;
    // The view model receives a bare pointer to it, so it must outlive the page.
    std::unique_ptr<ManualClock> m_clock;
    // Shared with the library: the test keeps its own reference to script answers and read back
    // the requests.
    std::shared_ptr<ScriptedSearchRepository> m_repository;
    std::unique_ptr<MusicLibrary> m_library;
};

void SearchViewsTest::initTestCase()
{
    // The cache is opened before the first page exists and closed after the last one is gone.
    openPictureCache(std::make_shared<URLSessionHTTPClient>());
    m_audio = std::make_unique<AudioServer>(1, 5.0);
    // A failed check in initTestCase() makes Qt Test skip the test functions, so none of them runs
    // without its audio source.
    QVERIFY(m_audio->isValid());
}

void SearchViewsTest::cleanupTestCase()
{
    m_audio.reset();
    closePictureCache();
}

void SearchViewsTest::init()
{
    signIn();
    openHarness();
    openNavigator();
    m_clock = std::make_unique<ManualClock>();
    m_repository = std::make_shared<ScriptedSearchRepository>();
    // The library gets the scripted repository and no other collaborator, so what the pages read
    // through it is what a test has scripted.
    m_library = std::make_unique<MusicLibrary>(m_repository, nullptr, nullptr, nullptr, nullptr);
}

void SearchViewsTest::cleanup()
{
    // Closed first: the page inside holds bare pointers to the player, the library and the clock
    // released below. Resetting any of them earlier could leave a live binding or timer with a
    // dangling pointer.
    closeHarness();
    m_rig.reset();
    m_library.reset();
    m_repository.reset();
    m_clock.reset();
    // Comes last, so that warnings raised while the page and its models were being torn down have
    // been raised by the time of this check.
    verifyNoWarnings();
}

QQuickItem *SearchViewsTest::showSearchPage(bool withPlayer)
{
    QQmlComponent component(&m_harness->engine());
    component.setData("import Tunora.Pages\nMacSearchView {}\n", QUrl());
    // These are set as the page is created, so its first bindings already see them. The library
    // goes in as a plain QObject pointer, which is the type the variant then holds.
    QVariantMap properties{{"navigator", QVariant::fromValue(m_navigator.get())},
                           {"library", QVariant::fromValue<QObject *>(m_library.get())}};
    if (withPlayer) {
        // The rig has to be started before the page is created, because the player it returns is
        // one of the initial properties.
        m_rig = std::make_unique<PlaybackRig>();
        properties.insert("player", QVariant::fromValue<QObject *>(&m_rig->start()));
    }
    QQuickItem *page = m_harness->create(component, properties, {1180, 900});
    if (!page)
        return nullptr;
    // The model is made by the page, so its clock can be swapped only now, before the first query
    // starts a delay on it.
    searchModel(page)->setClock(m_clock.get());
    // No host shows or hides this page, so the test plays that part. Turning the property off and
    // on again is also how a test imitates leaving and coming back.
    page->setProperty("isOnScreen", true);
    return page;
}

void SearchViewsTest::searchFor(QQuickItem *page, const QString &query, const SearchCatalog &answer)
{
    searchModel(page)->setQuery(query);
    // The wide page sends its request after a 250 ms pause in typing. Moving the manual clock
    // makes that pause pass without real waiting.
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    // The repository is asked with the trimmed text, so the answer has to be filed under it: a
    // query of "zzz " waits as "zzz". Answering under the raw text would match no request.
    QVERIFY(m_repository->answer(LocalizedText::trimmedWhitespaceAndNewlines(query), answer));
    // The answer reaches the model asynchronously. Waiting here lets callers look at results
    // rather than at the search in progress.
    QTRY_VERIFY(!searchModel(page)->isSearching());
}

void SearchViewsTest::discoverySections_data()
{
    QTest::addColumn<int>("trendingSongs");
    QTest::addColumn<int>("tiles");

    // -1 stands for a catalogue that was never loaded, as opposed to one loaded with an empty list
    // in the next row. Both are to hide the trending section.
    QTest::newRow("no home catalogue") << -1 << 0;
    QTest::newRow("an empty trending list") << 0 << 0;
    // The section stops at six tiles and does not pad a shorter list: 10 songs give 6 tiles, 4
    // give 4.
    QTest::newRow("ten trending songs show six") << 10 << 6;
    QTest::newRow("four show four") << 4 << 4;
}

void SearchViewsTest::discoverySections()
{
    QFETCH(int, trendingSongs);
    QFETCH(int, tiles);
    if (trendingSongs >= 0) {
        HomeCatalog catalog;
        catalog.trending = trending(trendingSongs);
        m_repository->home.answer(catalog);
        // Waits for the load before the page exists, so the page finds the catalogue already in
        // the library.
        tunora::test::waitFor(m_library->loadHome(true));
    }
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    QVERIFY(shown(page, QStringLiteral("discoveryBlock")));
    // The nine genre tiles do not depend on the catalogue: the count is the same in the row that
    // loads none.
    QCOMPARE(findAll(page, QStringLiteral("genreTileCard")).size(), 9);
    QVERIFY(shown(page, QStringLiteral("popularChip:Gakondo")));
    // The heading must go along with the tiles, so an empty list leaves no section without
    // content. The cast turns the pointer into a bool, since QCOMPARE wants both sides of one
    // type.
    QCOMPARE(bool(shown(page, QStringLiteral("trendingSection"))), tiles > 0);
    QTRY_COMPARE(findAll(page, QStringLiteral("searchSongGridItem")).size(), tiles);
    QVERIFY(!shown(page, QStringLiteral("clearButton")));
    const QImage picture = m_harness->window().grabWindow();
    // The window is 1180 by 900, about 1.06 million pixels, so 40000 that differ from the given
    // colour are roughly 4 per cent. That is enough to tell drawn content from an empty page
    // without fixing the exact picture.
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 40000, "the discovery sections are blank");
    // The page never asks for the home catalogue itself.
    QCOMPARE(m_repository->home.calls(), trendingSongs >= 0 ? 1 : 0);
}

void SearchViewsTest::chipsAndTiles()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    MacSearchViewModel *model = searchModel(page);

    // Spaces keep the sections and show the clear button; a chip replaces them.
    model->setQuery(QStringLiteral("   "));
    QVERIFY(shown(page, QStringLiteral("discoveryBlock")));
    QTRY_VERIFY(shown(page, QStringLiteral("clearButton")));
    click(shown(page, QStringLiteral("popularChip:Gakondo")));
    QTRY_COMPARE(model->query(), QStringLiteral("Gakondo"));
    QTRY_VERIFY(shown(page, QStringLiteral("resultsBlock")));
    // The chip sets the query on the model; the field has to take it over, or it would still show
    // the spaces.
    QCOMPARE(findItem(page, QStringLiteral("searchInput"))->property("text").toString(), QStringLiteral("Gakondo"));
    // The searching row appears as soon as the query changes. The clock has not moved yet, so no
    // request has gone out at this point.
    QVERIFY(shown(page, QStringLiteral("searchingRow")));
    QCOMPARE(shown(page, QStringLiteral("searchingText"))->property("text").toString(),
             QStringLiteral("Searching for \u201cGakondo\u201d..."));
    m_clock->advance(250ms);
    // The log holds one entry, which also shows that the query of spaces was never sent.
    QTRY_COMPARE(m_repository->queries, QStringList{"Gakondo"});
    // The answer is empty, so the genre section that follows comes from matching the query against
    // the genre names. That match alone is enough to keep the "no results" text away.
    m_repository->answer(QStringLiteral("Gakondo"), SearchCatalog{});
    QTRY_VERIFY(shown(page, QStringLiteral("matchingGenresSection")));
    QVERIFY(shown(page, QStringLiteral("genreChip:Gakondo")));
    QVERIFY(!shown(page, QStringLiteral("noResults")));

    // The genre chip pushes the name.
    click(shown(page, QStringLiteral("genreChip:Gakondo")));
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "genre"}, {"value", "Gakondo"}}));

    // Clearing brings the sections back at once; a tile pushes its name, never its id.
    click(shown(page, QStringLiteral("clearButton")));
    QTRY_VERIFY(shown(page, QStringLiteral("discoveryBlock")));
    QQuickItem *tile = shown(page, QStringLiteral("genreTile:Hip Hop & Drill"));
    QVERIFY(tile);
    // Focus and Return rather than a click, so the tile's keyboard path is covered here and the
    // chip's mouse path above.
    tile->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    QTRY_COMPARE(pushed().size(), 2);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "genre"}, {"value", "Hip Hop & Drill"}}));
    // Still the one request from the chip: clearing the field and opening a genre send none.
    QCOMPARE(m_repository->queries.size(), 1);
}

void SearchViewsTest::resultsPerFilter()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    MacSearchViewModel *model = searchModel(page);
    searchFor(page, QStringLiteral("gospel"), gospelAnswer());

    // All: the genre, the top result, three tiles under their count, the artist.
    QTRY_VERIFY(shown(page, QStringLiteral("topResultCard")));
    QVERIFY(shown(page, QStringLiteral("genreChip:Gospel")));
    QCOMPARE(shown(page, QStringLiteral("songsHeading"))->property("text").toString(), QStringLiteral("Songs (3)"));
    QCOMPARE(shown(page, QStringLiteral("artistsHeading"))->property("text").toString(), QStringLiteral("Artists (1)"));
    // All three songs have a tile although the first is also the top result.
    QTRY_COMPARE(findAll(page, QStringLiteral("searchSongGridItem")).size(), 3);
    QCOMPARE(findAll(page, QStringLiteral("searchArtistCard")).size(), 1);
    // Looked up inside the card, because song tiles use the object name "title" too and a search
    // from the page could return one of those.
    QCOMPARE(shown(shown(page, QStringLiteral("topResultCard")), QStringLiteral("title"))->property("text").toString(),
             QStringLiteral("Amahoro"));
    // Suggestions and the correction never show here.
    QVERIFY(!shown(page, QStringLiteral("correctionRow")));
    const QImage picture = m_harness->window().grabWindow();
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 40000, "the results are blank");

    // Names the visible sections in the order of the list below, not in their order on screen.
    // Comparing the whole list catches a section that should have gone as well as one that is
    // absent.
    const auto sectionsShown = [&] {
        QStringList names;
        for (const char *name : {"matchingGenresSection", "topResultSection", "songsSection", "artistsSection", "noResults"})
            if (shown(page, QString::fromLatin1(name)))
                names.append(QString::fromLatin1(name));
        return names;
    };
    QCOMPARE(sectionsShown(), (QStringList{"matchingGenresSection", "topResultSection", "songsSection", "artistsSection"}));
    // Each filter works on the answer already held, which is why the request count further down is
    // still one.
    click(shown(page, QStringLiteral("filterChip:Songs")));
    QTRY_COMPARE(sectionsShown(), QStringList{"songsSection"});
    click(shown(page, QStringLiteral("filterChip:Artists")));
    QTRY_COMPARE(sectionsShown(), QStringList{"artistsSection"});
    click(shown(page, QStringLiteral("filterChip:Genres")));
    QTRY_COMPARE(sectionsShown(), QStringList{"matchingGenresSection"});
    QCOMPARE(m_repository->queries.size(), 1);

    // The artist card opens the artist; the top result's artist and title open theirs.
    click(shown(page, QStringLiteral("filterChip:All")));
    QTRY_VERIFY(shown(page, QStringLiteral("artistLink:amahoro-voices")));
    QQuickItem *artistLink = shown(page, QStringLiteral("artistLink:amahoro-voices"));
    artistLink->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "artist"}, {"value", "amahoro-voices"}}));
    QQuickItem *top = shown(page, QStringLiteral("topResultCard"));
    // This is the link within the top result card. The artist card's own link has the slug in its
    // object name, so an exact match keeps the two apart.
    click(shown(top, QStringLiteral("artistLink")));
    QTRY_COMPARE(pushed().size(), 2);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "artist"}, {"value", "amahoro-voices"}}));
    click(shown(top, QStringLiteral("titleLink")));
    QTRY_COMPARE(pushed().size(), 3);
    // The song is opened by its slug, "s1-slug", and not by the id "s1".
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "s1-slug"}}));
    Q_UNUSED(model);
}

void SearchViewsTest::searchByKeyboard_data()
{
    QTest::addColumn<QString>("query");
    QTest::addRow("discovery") << QString();
    // The null query of the row above stays on the discovery sections; this one walks through the
    // results instead.
    QTest::addRow("results") << QStringLiteral("gospel");
}

// Tab from the window's start goes round the page once as a user presses it: the field, the
// chips, the tiles and their play buttons, the results; each reached in view with a name.
void SearchViewsTest::searchByKeyboard()
{
    QFETCH(QString, query);
    HomeCatalog catalog;
    catalog.trending = trending(6);
    m_repository->home.answer(catalog);
    tunora::test::waitFor(m_library->loadHome(true));
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    if (query.isEmpty()) {
        // The tiles must all exist before the walk starts, or Tab would pass by those created
        // later.
        QTRY_COMPARE(findAll(page, QStringLiteral("searchSongGridItem")).size(), 6);
    } else {
        searchFor(page, query, gospelAnswer());
        QTRY_VERIFY(shown(page, QStringLiteral("topResultCard")));
    }
    const QStringList names = walkReachingEveryControl(m_harness->window(), page);
    // A failed check inside the walk ends the walk and not this function, so the test stops here
    // instead of judging an incomplete list of names.
    if (QTest::currentTestFailed())
        return;
    // Guards against a walk that comes round too early and would pass with hardly any control
    // reached. The names are printed to show where it went.
    QVERIFY2(names.size() > 5, qPrintable(names.join(QStringLiteral(", "))));
    // Each trending tile's play button is reached right after its cover, named for its song.
    if (query.isEmpty()) {
        for (int tile = 0; tile < 6; ++tile) {
            const QString title = QStringLiteral("Trending %1").arg(tile);
            // indexOf() compares whole strings, so it finds the cover's "Trending 0" and not the
            // button's "Play Trending 0".
            const int cover = int(names.indexOf(title));
            QVERIFY2(cover >= 0, qPrintable(names.join(QStringLiteral(", "))));
            // value() gives an empty string past the end of the list, so a cover that comes last
            // fails the comparison instead of reading out of bounds.
            QCOMPARE(names.value(cover + 1), QStringLiteral("Play ") + title);
        }
    }
}

void SearchViewsTest::choosingSearchTakesTheTyping_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addRow("Return") << true;
    QTest::addRow("a click") << false;
}

// "Search" chosen in the sidebar puts the cursor in the search field, ringed as the choice came:
// typing goes there at once.
void SearchViewsTest::choosingSearchTakesTheTyping()
{
    QFETCH(bool, byKeyboard);
    QQmlComponent component(&m_harness->engine());
    // Uses the whole shell rather than the page alone, because moving the focus from the sidebar
    // to the field takes both. The shell creates the search page itself when the section is
    // chosen.
    component.setData("import QtQuick\nimport Tunora.Shell\nimport Tunora.Pages\n"
                      "MacRootView {\n"
                      "    id: root\n"
                      "    required property QtObject searchLibrary\n"
                      "    sectionPages: ({ Search: searchPage })\n"
                      "    Component { id: searchPage; MacSearchView { library: root.searchLibrary } }\n"
                      "}\n",
                      QUrl());
    QQuickItem *root = m_harness->create(component, {{"searchLibrary", QVariant::fromValue<QObject *>(m_library.get())}},
                                         {1180, 720});
    // Creation fails if the inline QML does not compile or a required property is not given; the
    // component's error text then becomes the failure message.
    QVERIFY2(root, qPrintable(component.errorString()));
    QQuickWindow &window = m_harness->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *choice = nullptr;
    // Tabs until the focused control calls itself "Search". The limit of 30 ends the loop if there
    // is no such control, and the check after it then fails.
    for (int press = 0; press < 30 && !choice; ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        if (accessibleName(window.activeFocusItem()) == u"Search")
            choice = window.activeFocusItem();
    }
    QVERIFY(choice);
    if (byKeyboard)
        QTest::keyClick(&window, Qt::Key_Return);
    else
        click(choice);
    QQuickItem *page = nullptr;
    // The assignment sits inside the polled expression, so the lookup is repeated on each try
    // until the shell has created the page. The extra parentheses keep the macro from misreading
    // it.
    QTRY_VERIFY((page = shown(root, QStringLiteral("macSearchView"))));
    searchModel(page)->setClock(m_clock.get());
    QQuickItem *input = shown(page, QStringLiteral("searchInput"));
    QVERIFY(input);
    // Checked without polling: the field must already have the focus when the page is there, since
    // the user's next key press may follow at once.
    QCOMPARE(window.activeFocusItem(), input);
    // The reason is handed on from the way the section was chosen. Return gives the Tab reason and
    // a click the mouse reason, and the focus ring depends on which it is.
    QCOMPARE(input->property("focusReason").toInt(), int(byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason));
    // The keys are sent to the window and not to the field, so they arrive there only if the focus
    // really moved.
    for (const char letter : {'g', 'o', 's', 'p', 'e', 'l'})
        QTest::keyClick(&window, letter);
    QCOMPARE(input->property("text").toString(), QStringLiteral("gospel"));
    QCOMPARE(searchModel(page)->query(), QStringLiteral("gospel"));
}

void SearchViewsTest::searchingFailedAndNoResults()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    MacSearchViewModel *model = searchModel(page);
    // The trailing space is kept in the field but dropped from the request, which is therefore
    // failed under "zzz" below.
    model->setQuery(QStringLiteral("zzz "));
    QTRY_VERIFY(shown(page, QStringLiteral("searchingRow")));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    // The status code goes through to the user: 500 here becomes "(500)" in the message.
    m_repository->fail(QStringLiteral("zzz"), CatalogError::server(500));
    QTRY_VERIFY(shown(page, QStringLiteral("failureBlock")));
    QCOMPARE(shown(page, QStringLiteral("failureMessage"))->property("text").toString(),
             QStringLiteral("The catalog request failed (500)."));
    QVERIFY(!shown(page, QStringLiteral("resultSections")));

    // A different text, so that a new search begins and the failure of the previous one has to
    // give way to its outcome.
    model->setQuery(QStringLiteral("zzzz"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("zzzz"), SearchCatalog{});
    QTRY_VERIFY(shown(page, QStringLiteral("noResults")));
    QCOMPARE(shown(page, QStringLiteral("noResultsTitle"))->property("text").toString(),
             QStringLiteral("No results for \u201czzzz\u201d"));
    QVERIFY(!shown(page, QStringLiteral("failureBlock")));
}

// Back from a song, the results and the place in them stay while the query searches again, and
// after its answer.
void SearchViewsTest::comingBackKeepsTheResultsAndThePlace()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    SearchCatalog answer;
    // Forty songs make the results much taller than the window, so there is a place in them to
    // lose.
    for (int i = 0; i < 40; ++i)
        answer.songs.append(song(QStringLiteral("s%1").arg(i), QStringLiteral("Song %1").arg(i), std::nullopt, "Gospel"));
    searchFor(page, QStringLiteral("gospel"), answer);
    QTRY_VERIFY(shown(page, QStringLiteral("resultSections")));
    QQuickItem *scroller = findItem(page, QStringLiteral("scroller"));
    QVERIFY(scroller);
    // The tiles are laid out over several passes. The offset of 1200 is set only once the content
    // reaches well beyond it.
    QTRY_VERIFY(scroller->property("contentHeight").toReal() > 2000);
    scroller->setProperty("contentY", 1200.0);

    page->setProperty("isOnScreen", false);
    page->setProperty("isOnScreen", true);
    // Coming back starts the search again at once, before the clock has moved, so the checks that
    // follow look at old results during a new search.
    QVERIFY(searchModel(page)->isSearching());
    // Lets queued updates run first. Without it the checks could pass merely because the page had
    // not yet reacted.
    QCoreApplication::processEvents();
    QVERIFY(shown(page, QStringLiteral("resultSections")));
    // The row would take the place of the results, so it stays away while earlier results can be
    // shown.
    QVERIFY(!shown(page, QStringLiteral("searchingRow")));
    QCOMPARE(scroller->property("contentY").toReal(), 1200.0);

    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    // The same songs arrive as a new answer. Replacing the list with it must not reset the scroll
    // position, which the last check confirms.
    QVERIFY(m_repository->answer(QStringLiteral("gospel"), answer));
    QTRY_VERIFY(!searchModel(page)->isSearching());
    QVERIFY(shown(page, QStringLiteral("resultSections")));
    QCOMPARE(scroller->property("contentY").toReal(), 1200.0);
}

void SearchViewsTest::playSymbolFollowsThePlayer_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("symbol");

    QTest::newRow("nothing current") << QString() << false << "play.fill";
    QTest::newRow("current, paused") << "s1" << false << "play.fill";
    QTest::newRow("current, playing") << "s1" << true << "pause.fill";
    // The symbol goes by the song's id: a playing song that matches in title and artist but has
    // another id leaves it at play.
    QTest::newRow("same title, other id") << "other" << true << "play.fill";
}

void SearchViewsTest::playSymbolFollowsThePlayer()
{
    QFETCH(QString, current);
    QFETCH(bool, playing);
    QFETCH(QString, symbol);
    QQuickItem *page = showSearchPage(true);
    QVERIFY(page);
    SearchCatalog answer = gospelAnswer();
    // Gives the first song an address on the local audio server, so that it can really be played
    // in the row that needs it.
    answer.songs.first().audioUrl = m_audio->url(0);
    searchFor(page, QStringLiteral("gospel"), answer);
    PlayerController &player = m_rig->controller();
    if (!current.isEmpty()) {
        Song entry = answer.songs.first();
        // The entry is a copy that differs in its id alone, which is what sets the "same title,
        // other id" row apart.
        entry.id = current;
        if (playing) {
            player.play(PlaybackQueueEntry{m_rig->random.uuid(), entry, std::nullopt, "catalog"});
            // Playback starts only after real audio has been fetched and decoded, so the limit is
            // 20 seconds in place of the macro's default.
            QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
        } else {
            // In an empty queue the added song becomes the current one without starting, which
            // gives the "current, paused" case.
            player.addToQueue(entry, std::nullopt, "catalog");
            QCOMPARE(player.current()->id, current);
        }
    }
    // The top result and the first tile show the same symbol; the tile dims only while playing.
    QTRY_COMPARE(shown(shown(page, QStringLiteral("topResultCard")), QStringLiteral("playSymbol"))
                     ->property("name").toString(), symbol);
    // Parks the pointer near the top right corner of the 1180 pixel wide window. Hovering also
    // changes the tile and the card, which would blur what the player alone causes.
    QTest::mouseMove(&m_harness->window(), QPoint(1170, 20));
    QList<QQuickItem *> tiles = findAll(page, QStringLiteral("searchSongGridItem"));
    QTRY_COMPARE(tiles.size(), 3);
    QQuickItem *first = nullptr;
    for (QQuickItem *tile : tiles) {
        // Picked by the song's id, not by its place in the list of found items.
        if (tile->property("song").toMap().value("id") == "s1")
            first = tile;
    }
    QVERIFY(first);
    QCOMPARE(findItem(first, QStringLiteral("playSymbol"))->property("name").toString(), symbol);
    // findItem() is used because the dimming exists while hidden, whereas shown() would return
    // null for it.
    QCOMPARE(findItem(first, QStringLiteral("dimming"))->isVisible(), symbol == "pause.fill");
    QCOMPARE(shown(page, QStringLiteral("topResultCard"))->property("isHovered").toBool(), false);
    // 0.8 is the button's opacity at rest. The card must not be hovered for this to hold, hence
    // the check before it.
    QCOMPARE(findItem(shown(page, QStringLiteral("topResultCard")), QStringLiteral("playButton"))->opacity(), 0.8);
}

void SearchViewsTest::pausePlaysAnew()
{
    QQuickItem *page = showSearchPage(true);
    QVERIFY(page);
    SearchCatalog answer = gospelAnswer();
    answer.songs.first().audioUrl = m_audio->url(0);
    searchFor(page, QStringLiteral("gospel"), answer);
    QQuickItem *button = findItem(shown(page, QStringLiteral("topResultCard")), QStringLiteral("playButton"));
    button->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    PlayerController &player = m_rig->controller();
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
    QCOMPARE(player.queue().size(), 1);
    // Both plays have the same song, so the id of the queue entry is all that tells the second
    // from the first.
    const QUuid firstID = player.queue().first().id;
    QTRY_COMPARE(findItem(button, QStringLiteral("playSymbol"))->property("name").toString(), QStringLiteral("pause.fill"));

    // "pause.fill" never pauses: a new one-entry queue of the same song, from the catalogue.
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    // Both conditions are polled together, and the size is tested first so that first() is never
    // called on an empty queue during the change.
    QTRY_VERIFY(player.queue().size() == 1 && player.queue().first().id != firstID);
    QCOMPARE(player.queue().first().song.id, QStringLiteral("s1"));
    QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
    QCOMPARE(player.queue().first().recommendationID, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 20000);
}

void SearchViewsTest::hoverAndLinksOfTheSongTile()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    searchFor(page, QStringLiteral("gospel"), gospelAnswer());
    // With this filter the three tiles are the only song items left, and the top result card
    // cannot be mistaken for one.
    click(shown(page, QStringLiteral("filterChip:Songs")));
    QTRY_COMPARE(findAll(page, QStringLiteral("searchSongGridItem")).size(), 3);
    QQuickItem *tile = findAll(page, QStringLiteral("searchSongGridItem")).first();
    QQuickWindow &window = m_harness->window();

    // Over the title, the tile is not hovered: the title stays white, the cover undimmed.
    QQuickItem *title = findItem(tile, QStringLiteral("title"));
    QTest::mouseMove(&window, centreOf(title));
    // Something that should not happen cannot be polled for. The short wait gives the hover time
    // to arrive, so the check below does not pass merely by being early.
    QTest::qWait(50);
    QVERIFY(!tile->property("isHovered").toBool());
    QCOMPARE(title->property("color").value<QColor>(), QColor(Qt::white));
    QVERIFY(!findItem(tile, QStringLiteral("dimming"))->isVisible());

    // Over the square: hovered, dimmed, and the dimmed cover away from the button opens the song.
    QQuickItem *square = findItem(tile, QStringLiteral("square"));
    // Twelve pixels in from the square's corner, so the pointer is on the cover but clear of the
    // play button, which would play the song instead of opening it.
    const QPoint corner = square->mapToScene({12, 12}).toPoint();
    QTest::mouseMove(&window, corner);
    QTRY_VERIFY(tile->property("isHovered").toBool());
    // The title takes the accent colour while the square is hovered, although hovering the title
    // itself leaves it white.
    QCOMPARE(title->property("color").value<QColor>(), QColor(255, 173, 136));
    QVERIFY(findItem(tile, QStringLiteral("dimming"))->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, corner);
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "s1-slug"}}));
    QCOMPARE(findItem(tile, QStringLiteral("artistName"))->property("text").toString(), QStringLiteral("Amahoro Voices"));
}

void SearchViewsTest::compactPageStates()
{
    DownloadRig downloads;
    std::unique_ptr<DownloadManager> manager = downloads.makeManager();
    // Keeps the home request open until release() below. Otherwise the loading state could be over
    // before the test looks at it.
    m_repository->home.hold();
    QQmlComponent component(&m_harness->engine());
    // The page pushes onto the stack that holds it, so it is wrapped in one. The host's properties
    // hand the test's objects down, and goBack() gives the test a function to invoke by name.
    component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Pages\n"
                      "StackView {\n"
                      "    id: host\n"
                      "    property QtObject navigator\n"
                      "    property QtObject library\n"
                      "    property var downloads\n"
                      "    function goBack() { pop() }\n"
                      "    initialItem: SearchView {\n"
                      "        navigator: host.navigator\n"
                      "        library: host.library\n"
                      "        downloads: host.downloads\n"
                      "        autoFocus: true\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    QQuickItem *host = m_harness->create(component,
                                         {{"navigator", QVariant::fromValue(m_navigator.get())},
                                          {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                          {"downloads", QVariant::fromValue<QObject *>(manager.get())}},
                                         {480, 800});
    QVERIFY(host);
    auto *page = host->property("currentItem").value<QQuickItem *>();
    QVERIFY(page);
    auto *model = page->property("model").value<SearchViewModel *>();
    model->setClock(m_clock.get());
    using State = SearchViewModel::PageState;

    // Browse: the progress row until the home catalogue arrives, then its genres.
    QTRY_COMPARE(model->pageState(), State::BrowseLoading);
    QVERIFY(shown(page, QStringLiteral("browseProgress")));
    HomeCatalog catalog;
    // The two spellings are to share one card under the first spelling met. With "Afrobeat" from
    // the new releases that makes 2 cards out of 3 songs.
    catalog.trending = {song("t1", "One", std::nullopt, "Gospel"), song("t2", "Two", std::nullopt, "gospel")};
    catalog.newReleases = {song("n1", "Three", std::nullopt, "Afrobeat")};
    m_repository->home.release(catalog);
    QTRY_COMPARE(model->pageState(), State::Browse);
    QTRY_COMPARE(findAll(page, QStringLiteral("genreCard")).size(), 2);
    QVERIFY(shown(page, QStringLiteral("genreCard:Gospel")));
    QVERIFY2(countPixelsUnlike(m_harness->window().grabWindow(), QColor(22, 21, 26)) > 20000, "the browse grid is blank");
    // The field is active 0.35 s after the page appeared.
    QTRY_VERIFY(findItem(page, QStringLiteral("searchInput"))->hasActiveFocus());

    // A search: progress, then the tabs, the correction, "Similar Results" and the chips.
    model->setQuery(QStringLiteral("gospel"));
    QTRY_VERIFY(shown(page, QStringLiteral("progressRow")));
    QVERIFY(shown(page, QStringLiteral("tabRow")));
    // The compact page waits 300 ms after typing, 50 ms longer than the wide one.
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), gospelAnswer());
    QTRY_COMPARE(model->pageState(), State::Results);
    // The first tab shows the answer's top results, one song and one artist, rather than its three
    // songs.
    QTRY_COMPARE(findAll(page, QStringLiteral("searchSongResultRow")).size(), 1);
    QCOMPARE(findAll(page, QStringLiteral("searchArtistResultRow")).size(), 1);
    QVERIFY(shown(page, QStringLiteral("correctionRow")));
    QVERIFY(shown(page, QStringLiteral("similarResults")));
    QVERIFY(shown(page, QStringLiteral("suggestionChip:sg1")));
    QCOMPARE(shown(page, QStringLiteral("correctionText"))->property("text").toString(),
             QStringLiteral("Did you mean \u201cgospel\u201d?"));
    QCOMPARE(shown(shown(page, QStringLiteral("searchSongResultRow")), QStringLiteral("subtitle"))->property("text").toString(),
             QStringLiteral("Song \u00b7 Amahoro Voices"));

    // The songs tab; a row pushes its song.
    QQuickItem *songsTab = shown(page, QStringLiteral("tabChip:Songs"));
    songsTab->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    QTRY_COMPARE(model->selectedTab(), ResultTab::songs);
    QTRY_COMPARE(findAll(page, QStringLiteral("searchSongResultRow")).size(), 3);
    click(shown(page, QStringLiteral("tabChip:Top Results")));
    QTRY_COMPARE(model->selectedTab(), ResultTab::top);
    click(shown(page, QStringLiteral("tabChip:Songs")));
    QTRY_COMPARE(model->selectedTab(), ResultTab::songs);
    QQuickItem *row = shown(page, QStringLiteral("resultRow:s3"));
    // The third song has no artist, and the row is expected to say so in words instead of ending
    // after the dot.
    QCOMPARE(shown(row, QStringLiteral("subtitle"))->property("text").toString(), QStringLiteral("Song \u00b7 Unknown Artist"));
    row->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "s3-slug"}}));

    // A suggestion rewrites the query; a failure shows the error row and its retry.
    shown(page, QStringLiteral("suggestionChip:sg1"))->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    QTRY_COMPARE(model->query(), QStringLiteral("gospel choir"));
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->fail(QStringLiteral("gospel choir"), CatalogError::server(500));
    QTRY_VERIFY(shown(page, QStringLiteral("errorState")));
    // The correction belonged to the previous answer and must not outlive it.
    QVERIFY(!shown(page, QStringLiteral("correctionRow")));
    // Emits the button's signal directly. The clock is not moved afterwards, so the retry has to
    // send its request without the typing delay.
    QMetaObject::invokeMethod(findItem(page, QStringLiteral("retryButton")), "clicked");
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel choir"), SearchCatalog{});
    QTRY_VERIFY(shown(page, QStringLiteral("noResultsView")));
    QCOMPARE(shown(page, QStringLiteral("noResultsTitle"))->property("text").toString(),
             QStringLiteral("No Results for \u201cgospel choir\u201d"));

    // Offline: the offline page in place of the list, the field still there.
    downloads.reachability.setOnline(false);
    QTRY_COMPARE(model->pageState(), State::Offline);
    QVERIFY(shown(page, QStringLiteral("offlinePageView")));
    QVERIFY(shown(page, QStringLiteral("searchInput")));
    downloads.reachability.setOnline(true);
    // No new answer is given in between: the page returns to the result it held before going
    // offline.
    QTRY_VERIFY(shown(page, QStringLiteral("noResultsView")));

    // A genre card pushes the genre's list on the host stack; back, the page is as it was.
    model->setQuery(QString());
    QTRY_COMPARE(model->pageState(), State::Browse);
    // Sets the reply for home requests in advance, so that one made after this point is not left
    // open.
    m_repository->home.answer(catalog);
    shown(page, QStringLiteral("genreCard:Afrobeat"))->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    // Depth 2 means the genre's list lies on top of the search page, which stays alive beneath it
    // and is looked at again below.
    QTRY_COMPARE(host->property("depth").toInt(), 2);
    auto *genrePage = host->property("currentItem").value<QQuickItem *>();
    QCOMPARE(genrePage->objectName(), QStringLiteral("genreSongsView"));
    QCOMPARE(genrePage->property("genre").toString(), QStringLiteral("Afrobeat"));
    // Being covered counts as leaving the screen, so the page learns of it through the same
    // property the wide page uses.
    QVERIFY(!page->property("isOnScreen").toBool());
    // The genre's list asks the same repository, under the genre's name. It is answered so that no
    // request is left waiting when the test goes back.
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("Afrobeat"), SearchCatalog{});
    QMetaObject::invokeMethod(host, "goBack");
    QTRY_VERIFY(page->property("isOnScreen").toBool());
    QCOMPARE(model->pageState(), State::Browse);
}

void SearchViewsTest::compactSongRowsOpenTheSongMenu_data()
{
    QTest::addColumn<MenuOpening>("opening");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("requests");

    // "Like" goes to the library service and the other two to the player's queue. Each row
    // therefore expects one of its two lists to be empty.
    QTest::newRow("right click, Like") << MenuOpening::RightClick << "like" << QStringList() << QStringList{"toggleLike s2"};
    // The queue starts empty, so playing next and adding at the end leave the same single entry;
    // its line gives the song's id and the source.
    QTest::newRow("Menu key, Play Next") << MenuOpening::MenuKey << "playNext" << QStringList{"s2 catalog"} << QStringList();
    QTest::newRow("Shift+F10, Add to Queue")
        << MenuOpening::ShiftF10 << "addToQueue" << QStringList{"s2 catalog"} << QStringList();
}

// A song row of the compact page's results opens its song's menu, which acts on that song.
void SearchViewsTest::compactSongRowsOpenTheSongMenu()
{
    QFETCH(MenuOpening, opening);
    // Must come before anything is built, so that a case left to the separate pointer run ends
    // here at no cost.
    if (leavesPointerCaseOut(opening))
        QSKIP("a menu case: runs as tst_searchviews_pointer");
    QFETCH(QString, action);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, requests);
    m_rig = std::make_unique<PlaybackRig>();
    PlayerController &player = m_rig->start();
    QQmlComponent component(&m_harness->engine());
    component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Pages\n"
                      "StackView {\n"
                      "    id: host\n"
                      "    property QtObject navigator\n"
                      "    property QtObject library\n"
                      "    property QtObject player\n"
                      "    initialItem: SearchView {\n"
                      "        navigator: host.navigator\n"
                      "        library: host.library\n"
                      "        player: host.player\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    QQuickItem *host = m_harness->create(component,
                                         {{"navigator", QVariant::fromValue(m_navigator.get())},
                                          {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                          {"player", QVariant::fromValue<QObject *>(&player)}},
                                         {480, 800});
    QVERIFY(host);
    auto *page = host->property("currentItem").value<QQuickItem *>();
    auto *model = page->property("model").value<SearchViewModel *>();
    model->setClock(m_clock.get());
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), gospelAnswer());
    QTRY_COMPARE(model->pageState(), SearchViewModel::PageState::Results);
    // Set on the model, since the tab chips have a test of their own. The second song is not among
    // the top results, so its row exists on this tab alone.
    model->setSelectedTab(ResultTab::songs);
    QTRY_VERIFY(shown(page, QStringLiteral("resultRow:s2")));

    QQuickItem *row = shown(page, QStringLiteral("resultRow:s2"));
    QCOMPARE(shown(row, QStringLiteral("songActionMenu"))->property("accessibleName").toString(),
             QStringLiteral("More actions for Ijuru"));
    QObject *menu = openContextMenu(m_harness->window(), row, opening);
    QVERIFY(menu);
    QVERIFY(chooseMenuRow(m_harness->window(), menu, action, opening));
    // The menu has to close by itself once a row is chosen.
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(queueLines(player), queue);
    // Compared in each row, even when empty, so an action that reached both the player and the
    // library would be noticed.
    QCOMPARE(m_libraryService->requests(), requests);
    // Opening and using the menu must not also count as activating the row, which would push the
    // song.
    QVERIFY(pushed().isEmpty());
}

// The search field tells assistive tools the box it draws, ring and all, not the line of text
// inside it; with a query, as the clear button shows, too.
void SearchViewsTest::theSearchFieldReportsItsBox()
{
    QQuickItem *page = showSearchPage();
    QVERIFY(page);
    QQuickItem *field = findItem(page, QStringLiteral("searchField"));
    QQuickItem *input = findItem(page, QStringLiteral("searchInput"));
    QVERIFY(field && input);
    // Asks for the interface anew on each call, so the box is read as it is at that moment.
    // Without an interface the empty rectangle makes the comparison fail.
    const auto told = [input] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(input);
        return accessible ? accessible->rect() : QRect();
    };
    // Accessible rectangles are in screen coordinates, hence mapToGlobal(). The box is measured
    // once, before typing, and the second comparison uses it again: the reported box must not
    // shrink when the clear button appears inside the field.
    const QRect drawn(field->mapToGlobal(QPointF(0, 0)).toPoint(), field->size().toSize());
    QCOMPARE(told(), drawn);
    // Focused with the Tab reason, as a keyboard user would arrive, so the field is in its ringed
    // state when it is measured again.
    input->forceActiveFocus(Qt::TabFocusReason);
    for (const char letter : {'k', 'a', 'z', 'e'})
        QTest::keyClick(&m_harness->window(), letter);
    QVERIFY(findItem(page, QStringLiteral("clearButton"))->isVisible());
    QCOMPARE(told(), drawn);
    QCOMPARE(input->property("text").toString(), QStringLiteral("kaze"));
}

// Supplies main() with an application object. The class is declared in a .cpp file, so the moc
// output has to be included below it for its slots to be linked.
QTEST_MAIN(SearchViewsTest)
#include "tst_searchviews.moc"
#include "PagesQmlModules.h"

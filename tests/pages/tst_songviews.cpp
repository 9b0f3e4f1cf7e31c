/*
 * Shows the songs page, its card and the genre page one at a time in a test window, over fake
 * repositories whose answers the tests hold, release or fail. Before each test function and each
 * data row, init() builds a new harness, navigator, repository and library, and cleanup() takes
 * them down and then checks for warnings. Tests act through mouse, keys, properties or
 * accessibility actions and read the result from the items found by object name, the view model,
 * the navigator's pushed routes and the player's queue. What needs a frame, a load or an animation
 * is polled; what must hold at once is compared directly.
 */
#include "../catalog/FakeRepositories.h"
#include "AccessibleTree.h"
#include "CatalogError.h"
#include "GenreSongsViewModel.h"
#include "ImageCache.h"
#include "MacSongsViewModel.h"
#include "MusicLibrary.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "LibraryController.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "ScriptedLibraryRepository.h"
#include "SongMenuFixtures.h"
#include "URLSessionHTTPClient.h"
#include "VisibleItems.h"

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tunora;
using namespace tunora::test;

namespace {

// Builds a song whose slug follows from its id, so "s1" gets "s1-slug", the value the tests expect
// in a pushed route.
Song song(const QString &id, const QString &title, std::optional<ArtistSummary> artist, const QString &genre,
          qint64 plays, qint64 views = 0)
{
    Song song;
    song.id = id;
    song.slug = id + QStringLiteral("-slug");
    song.title = title;
    song.artist = std::move(artist);
    song.primaryGenre = genre;
    song.playCount = plays;
    song.viewCount = views;
    return song;
}

// Four songs whose order differs by sort: by plays s1, s3, s2, s4, by title Inanga, Kigali Nights,
// Umutima, Zulu. Two share the artist Kaze and the genre Afrobeat, one has an artist without a
// slug and one has no artist, which gives the filters and the links their cases. Changing an entry
// changes counts and texts expected in many tests.
QList<Song> catalogue()
{
    return {
        song("s1", "Kigali Nights", ArtistSummary{"a1", "Kaze", "kaze"}, "Afrobeat", 182340, 240112),
        song("s2", "Umutima", ArtistSummary{"a2", "Meddy", std::nullopt}, "Gospel", 950),
        song("s3", "Inanga", std::nullopt, "Gakondo", 4000, 3000),
        song("s4", "Zulu", ArtistSummary{"a1", "Kaze", "kaze"}, "Afrobeat", 10),
    };
}

// The genre page reads the catalogue's search; this fake answers with the catalogue.
class SearchingRepository final : public CatalogRepository {
public:
    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token = {}) override { return notScripted<HomeCatalog>(); }
    // The query is ignored and all four songs come back, so a page that lists just the two
    // Afrobeat ones has narrowed the answer itself.
    QCoro::Task<SearchCatalog> search(QString, std::stop_token = {}) override
    {
        SearchCatalog answer;
        answer.songs = catalogue();
        co_return answer;
    }
    QCoro::Task<SongDetail> songDetail(QString, std::stop_token = {}) override { return notScripted<SongDetail>(); }
    QCoro::Task<Artist> artist(QString, std::stop_token = {}) override { return notScripted<Artist>(); }
    QCoro::Task<QList<Song>> songs(Artist, std::stop_token = {}) override { return notScripted<QList<Song>>(); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token = {}) override { return notScripted<QList<Song>>(); }
};

// A catalogue whose searches answer when the test says.
class HeldSearch final : public CatalogRepository {
public:
    // Public so that a test can hold the search before the page loads and later release it with an
    // answer or an error.
    FakeOperation<SearchCatalog> searches;
    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token = {}) override { return notScripted<HomeCatalog>(); }
    QCoro::Task<SearchCatalog> search(QString, std::stop_token stop = {}) override { return searches.call(stop); }
    QCoro::Task<SongDetail> songDetail(QString, std::stop_token = {}) override { return notScripted<SongDetail>(); }
    QCoro::Task<Artist> artist(QString, std::stop_token = {}) override { return notScripted<Artist>(); }
    QCoro::Task<QList<Song>> songs(Artist, std::stop_token = {}) override { return notScripted<QList<Song>>(); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token = {}) override { return notScripted<QList<Song>>(); }
};

// The titles of the cards shown, in reading order.
QStringList shownTitles(QQuickItem *page)
{
    // The order of the items in the tree says nothing about where they stand, as cards are lent
    // from a pool. Sorting by scene position, first y and then x, gives the reading order: a card
    // at (300, 100) comes before one at (20, 400).
    QList<QQuickItem *> cards = findAll(page, QStringLiteral("macCatalogSongCard"));
    std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList titles;
    for (QQuickItem *card : std::as_const(cards))
        titles.append(card->property("song").toMap().value("title").toString());
    return titles;
}

// WCAG's relative luminance and contrast ratio.
double luminance(QColor colour)
{
    // Undoes the sRGB curve for one channel given from 0 to 1; the weights below add up to 1, so
    // white gives 1 and black 0. The pages' background (22, 21, 26) comes to about 0.008.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// Lets a test data column carry the enum. The macro has to stand outside any namespace, hence the
// full name.
Q_DECLARE_METATYPE(tunora::test::MenuOpening)

// The song list page, its card and the genre list as the user sees them: no QML warning, the
// grid and its header, the card's overlay, its links, and the genre rows' contrast.
class SongViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void songsPageShowsTheCatalogue();
    void songsPageStates();
    void scrolledCardsShowTheirCellsSongs();
    void aSortShowsTheRowsInViewFirst();
    void gridCardsFollowTheStillPointer();
    void cardOverlayInItsThreeCases_data();
    void cardOverlayInItsThreeCases();
    void cardLinks();
    void cardLinksByKeyboard_data();
    void cardLinksByKeyboard();
    void genrePageRowsAreReadable();
    void genrePageStates();
    void genreRowsOpenTheSongMenu_data();
    void genreRowsOpenTheSongMenu();
    void genreListKeepsItsPlaceAndTabReachesEveryRow();
    void songGridByKeyboard();
    void songGridKeys_data();
    void songGridKeys();
    void theSongsListReportsTheCardsInView();
    void everyStopTellsTheBoxItDraws_data();
    void everyStopTellsTheBoxItDraws();

private:
    QQuickItem *showPage(const QByteArray &source, const QVariantMap &properties, QSize size = {1180, 800});
    // The songs page over `count` songs "Song 0", "Song 1" ..., once its model holds them all.
    QQuickItem *showGridOf(int count, QObject *player = nullptr);

    // Shared with m_library. The tests keep their own handle so they can script answers after the
    // library has been built.
    std::shared_ptr<FakeCatalogRepository> m_repository;
    std::unique_ptr<MusicLibrary> m_library;
};

void SongViewsTest::initTestCase()
{
    // Done once for the whole class, unlike the objects init() makes anew for each test.
    openPictureCache(std::make_shared<URLSessionHTTPClient>());
}

// Runs before every test function and again for every data row, so no scripted answer, queue of
// routes or loaded catalogue carries over from one to the next.
void SongViewsTest::init()
{
    signIn();
    openHarness();
    openNavigator();
    m_repository = std::make_shared<FakeCatalogRepository>();
    m_library = std::make_unique<MusicLibrary>(m_repository, nullptr, nullptr, nullptr, nullptr);
}

void SongViewsTest::cleanup()
{
    // The page was given a bare pointer to m_library, so the window goes before the library does.
    // The warnings are checked last, which also catches those raised while the page is destroyed.
    closeHarness();
    m_library.reset();
    m_repository.reset();
    verifyNoWarnings();
}

// Hides the fixture's method of the same name and calls it with the navigator added, so the tests
// need not pass it. A "navigator" among the given properties would be replaced.
QQuickItem *SongViewsTest::showPage(const QByteArray &source, const QVariantMap &properties, QSize size)
{
    QVariantMap all = properties;
    all.insert(QStringLiteral("navigator"), QVariant::fromValue(m_navigator.get()));
    return PageViewFixture::showPage(source, all, size);
}

// Play counts fall by one from 1000, so under the page's first sort, most played first, "Song 7"
// stands in cell 7. Tests that match a card with its cell's index rely on this. By title the order
// would be Song 0, Song 1, Song 10.
QQuickItem *SongViewsTest::showGridOf(int count, QObject *player)
{
    QList<Song> songs;
    for (int i = 0; i < count; ++i)
        songs.append(song(QStringLiteral("m%1").arg(i), QStringLiteral("Song %1").arg(i),
                          ArtistSummary{"a1", "Kaze", "kaze"}, "Pop", 1000 - i));
    // Scripted before the page is shown, so the answer is there when the page loads.
    m_repository->allSongs.answer(songs);
    QQuickItem *page = showPage("MacSongsView {}", {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                                    {"player", QVariant::fromValue(player)},
                                                    {"isOnScreen", true}});
    // Null is returned both when the page cannot be shown and when the model does not reach the
    // count in time, so callers verify the pointer before using it.
    if (page && !QTest::qWaitFor([&] { return page->property("model").value<MacSongsViewModel *>()->count() == count; }))
        return nullptr;
    return page;
}

// One long walk through the page in which each step starts from the state the last one left. The
// A–Z sort chosen early stays on to the end and decides which song Play All puts first, so steps
// cannot be moved about freely.
void SongViewsTest::songsPageShowsTheCatalogue()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    m_repository->allSongs.answer(catalogue());
    QQuickItem *page = showPage("MacSongsView {}", {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                                    {"player", QVariant::fromValue<QObject *>(&player)},
                                                    {"isOnScreen", true}});
    QVERIFY(page);
    auto *model = page->property("model").value<MacSongsViewModel *>();
    QTRY_COMPARE(model->count(), 4);
    // The cards are polled separately from the model, since they may appear after its count is
    // right.
    QTRY_COMPARE(findAll(page, QStringLiteral("macCatalogSongCard")).size(), 4);
    QCOMPARE(findItem(page, QStringLiteral("countText"))->property("text").toString(), QStringLiteral("4 songs"));
    QVERIFY(findItem(page, QStringLiteral("playAllButton"))->isVisible());

    const QImage picture = m_harness->window().grabWindow();
    // The colour is the page's background. At a scale of one the window has 1180 × 800 = 944,000
    // pixels, so about two in a hundred must differ from it.
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 20000, "the songs page is blank");

    // The first card, most played, carries its counts.
    const auto firstCard = [&] {
        // Searched anew on each call, because after a sort or a filter another card or another
        // song may stand first. At least one card must exist, as the list's first entry is taken
        // without a test.
        QList<QQuickItem *> cards = findAll(page, QStringLiteral("macCatalogSongCard"));
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) {
            const QPointF pa = a->mapToScene({0, 0});
            const QPointF pb = b->mapToScene({0, 0});
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return cards.first();
    };
    QCOMPARE(findItem(firstCard(), QStringLiteral("title"))->property("text").toString(), QStringLiteral("Kigali Nights"));
    // The counts stand on the hovered cover.
    QTest::mouseMove(&m_harness->window(), centreOf(findItem(firstCard(), QStringLiteral("cover"))) + QPoint(40, 40));
    // The count is not looked for until the hover has taken effect, as the overlay's items may not
    // exist before.
    QTRY_VERIFY(findItem(firstCard(), QStringLiteral("playCount")));
    // 182340 plays are shown in thousands with one decimal: 182.3K.
    QCOMPARE(findItem(firstCard(), QStringLiteral("playCount"))->property("text").toString(), QStringLiteral("182.3K"));
    // The figure agrees with a third of the song's views: 240112 / 3 is about 80037, shown as
    // 80.0K.
    QCOMPARE(findItem(firstCard(), QStringLiteral("heartCount"))->property("text").toString(), QStringLiteral("80.0K"));

    // A sort chip and a genre chip, clicked. The sort keeps the cards and shows the songs in the new order.
    const QList<QQuickItem *> cardsBeforeTheSort = findAll(page, QStringLiteral("macCatalogSongCard"));
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(page, QStringLiteral("sortChip:A\u2013Z"))));
    QTRY_COMPARE(findItem(firstCard(), QStringLiteral("title"))->property("text").toString(), QStringLiteral("Inanga"));
    QCOMPARE(shownTitles(page), (QStringList{"Inanga", "Kigali Nights", "Umutima", "Zulu"}));
    const QList<QQuickItem *> cardsAfterTheSort = findAll(page, QStringLiteral("macCatalogSongCard"));
    // The cards are compared as sets of pointers, since their order in the tree may change. Equal
    // sets show that no card was destroyed or made for the sort; only the songs in them moved.
    QCOMPARE(QSet<QQuickItem *>(cardsAfterTheSort.cbegin(), cardsAfterTheSort.cend()),
             QSet<QQuickItem *>(cardsBeforeTheSort.cbegin(), cardsBeforeTheSort.cend()));
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(page, QStringLiteral("genreChip:Afrobeat"))));
    QTRY_COMPARE(model->count(), 2);
    QCOMPARE(findItem(page, QStringLiteral("countText"))->property("text").toString(), QStringLiteral("2 songs"));
    QTRY_COMPARE(findAll(page, QStringLiteral("macCatalogSongCard")).size(), 2);
    // The chip removes rows: no card of a removed song stays.
    QTRY_COMPARE(shownTitles(page), (QStringList{"Kigali Nights", "Zulu"}));

    // Typing in the filter; nothing left shows the empty state, whose button resets the filters.
    QQuickItem *input = findItem(page, QStringLiteral("filterInput"));
    // The Afrobeat chip is still on, and "zz" is typed because a single "z" would still match
    // "Zulu". Both filters are therefore active when the reset button is pressed below.
    input->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Z);
    QTest::keyClick(&m_harness->window(), Qt::Key_Z);
    QTRY_COMPARE(model->count(), 0);
    QTRY_VERIFY(findItem(page, QStringLiteral("emptyState")));
    QVERIFY(!findItem(page, QStringLiteral("playAllButton"))->isVisible());
    QVERIFY(findItem(page, QStringLiteral("clearFilterButton"))->isVisible());
    QQuickItem *reset = findItem(page, QStringLiteral("resetFiltersButton"));
    reset->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    QTRY_COMPARE(model->count(), 4);
    QTRY_COMPARE(shownTitles(page), (QStringList{"Inanga", "Kigali Nights", "Umutima", "Zulu"}));
    // Resetting clears the text and the genre but leaves the sort alone, which is why the four
    // songs come back in title order.
    QCOMPARE(model->sortOption(), SongSortOption::alphabetical);
    QCOMPARE(input->property("text").toString(), QString());
    // A narrower text removes rows and clearing it inserts them again, each card in its place.
    model->setSearchText(QStringLiteral("Kaze"));
    // No title contains "Kaze"; the two songs match by their artist's name, so this also shows
    // that the filter looks beyond titles.
    QTRY_COMPARE(shownTitles(page), (QStringList{"Kigali Nights", "Zulu"}));
    model->setSearchText(QString());
    QTRY_COMPARE(shownTitles(page), (QStringList{"Inanga", "Kigali Nights", "Umutima", "Zulu"}));

    // Play All by keyboard: the queue in the order shown.
    QQuickItem *playAll = findItem(page, QStringLiteral("playAllButton"));
    playAll->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    QTRY_COMPARE(player.queue().size(), 4);
    // Inanga is first by title, while by plays it would be s1, so this tells the shown order from
    // the original one.
    QCOMPARE(player.queue().first().song.id, QStringLiteral("s3"));
}

void SongViewsTest::songsPageStates()
{
    // Held before the page is shown; otherwise the load could finish before the loading state was
    // ever seen.
    m_repository->allSongs.hold();
    QQuickItem *page = showPage("MacSongsView {}", {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                                    {"isOnScreen", true}});
    QVERIFY(page);
    QTRY_VERIFY(findItem(page, QStringLiteral("loadingState")));
    QVERIFY(!findItem(page, QStringLiteral("emptyState")));

    // Ends the held load with a server error, whose status code reappears in the message on the
    // page.
    m_repository->allSongs.releaseWithError(CatalogError::server(503));
    QTRY_VERIFY(findItem(page, QStringLiteral("errorState")));
    QCOMPARE(findItem(page, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("The catalog request failed (503)."));
    // The good answer is set before the retry, so the new load finds it. Emitting the button's
    // signal directly keeps the step independent of where the button is drawn.
    m_repository->allSongs.answer(catalogue());
    QMetaObject::invokeMethod(findItem(page, QStringLiteral("retryButton")), "clicked");
    QTRY_COMPARE(findAll(page, QStringLiteral("macCatalogSongCard")).size(), 4);
    QVERIFY(!findItem(page, QStringLiteral("errorState")));
}

// The grid lends its cells cards from a pool as it scrolls: every card shows the song of the cell
// it stands in, on the way down and back up, and the cards are fewer than the songs passed. Those
// the scroll needs are made ahead while the page is idle: the scroll itself makes none.
void SongViewsTest::scrolledCardsShowTheirCellsSongs()
{
    QQuickItem *page = showGridOf(90);
    QVERIFY(page);
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    QVERIFY(grid);
    // Filled by the check below as a side effect, so after the scroll it holds every distinct card
    // met on the way.
    QSet<QQuickItem *> cardsSeen;
    const auto cardsMatchTheirCells = [&] {
        const QList<QQuickItem *> cards = findAll(page, QStringLiteral("macCatalogSongCard"));
        for (QQuickItem *card : cards) {
            cardsSeen.insert(card);
            // A card's parent item is the cell it has been lent to, and the cell's index gives the
            // expected title because showGridOf() keeps index and number equal.
            const int index = card->parentItem()->property("index").toInt();
            if (card->property("song").toMap().value("title").toString() != QStringLiteral("Song %1").arg(index))
                return false;
        }
        // With no cards the loop would prove nothing, so an empty grid counts as a failure.
        return !cards.isEmpty();
    };
    QTRY_VERIFY(cardsMatchTheirCells());
    QObject *pool = findItem(page, QStringLiteral("cardPool"));
    QVERIFY(pool);
    // The pool states how many cards it means to have. That must exceed the cards already seen, or
    // there would be nothing left to make ahead, and the scroll must not start until all are made.
    const int wanted = pool->property("wanted").toInt();
    QVERIFY2(wanted > cardsSeen.size(), qPrintable(QString::number(wanted)));
    QTRY_COMPARE(pool->property("made").toInt(), wanted);
    // The contentY at which the last row rests on the grid's foot. The origin is added because it
    // need not be 0: with origin -200, content 5000 and height 700 the bottom is at 4100.
    const double bottom = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble() - grid->height();
    const double top = grid->property("contentY").toDouble();
    // Between two frames the app's event loop ends the cells the grid has let go of.
    const auto scrollTo = [&](double y) {
        grid->setProperty("contentY", y);
        // Deferred deletions wait for an event loop, and a check that passes at once does not
        // enter one. Sent here by hand, they remove the cells left behind before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The check follows every step of 150 pixels, so a card that still shows its former cell's
    // song is caught on the way and not just at the ends.
    for (double y = top; y < bottom; y += 150) {
        scrollTo(y);
        QTRY_VERIFY(cardsMatchTheirCells());
    }
    for (double y = bottom; y > top; y -= 150) {
        scrollTo(y);
        QTRY_VERIFY(cardsMatchTheirCells());
    }
    // Fewer than 60 distinct cards for 90 songs means that cards were used again for other cells.
    QVERIFY2(cardsSeen.size() < 60, qPrintable(QString::number(cardsSeen.size())));
    // The number made has not grown since before the first step, so no card was built while
    // scrolling.
    QCOMPARE(pool->property("made").toInt(), wanted);
}

// A sort reaches the cards in view at once; those in the rows the grid keeps made ahead, out of
// view, follow after the next frame, and then every card shows its cell's song again.
void SongViewsTest::aSortShowsTheRowsInViewFirst()
{
    QQuickItem *page = showGridOf(90);
    QVERIFY(page);
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    QVERIFY(grid);
    // Works on a card and on its cell alike, since both have a "song" property; comparing the two
    // tells whether the card has caught up.
    const auto titleOf = [](QQuickItem *item) { return item->property("song").toMap().value("title").toString(); };
    const auto cards = [&] { return findAll(page, QStringLiteral("macCatalogSongCard")); };
    const auto allShowTheirCells = [&] {
        const QList<QQuickItem *> shown = cards();
        return !shown.isEmpty()
            && std::all_of(shown.begin(), shown.end(),
                           [&](QQuickItem *card) { return titleOf(card) == titleOf(card->parentItem()); });
    };
    QTRY_VERIFY(allShowTheirCells());
    QObject *pool = findItem(page, QStringLiteral("cardPool"));
    QVERIFY(pool);
    // Card making has to be over before the sort, so that the cards looked at afterwards are not
    // still being built.
    QTRY_COMPARE(pool->property("made").toInt(), pool->property("wanted").toInt());

    // "Song 0", "Song 1", "Song 10" ...: all but the first two cells take another song.
    page->property("model").value<MacSongsViewModel *>()->setSortOption(SongSortOption::alphabetical);
    // Nothing between the sort and the end of this loop may process events: a frame drawn in
    // between would let the cards out of view catch up, and none would be counted as behind.
    int inView = 0;
    int behind = 0;
    for (QQuickItem *card : cards()) {
        const double top = card->mapToItem(grid, QPointF(0, 0)).y();
        // A card is in view when any part of it overlaps the grid. With a height of 250, one whose
        // top is at -100 still shows 150 pixels and counts, while one at -250 does not.
        if (top + card->height() > 0 && top < grid->height()) {
            QCOMPARE(titleOf(card), titleOf(card->parentItem()));
            ++inView;
        } else if (titleOf(card) != titleOf(card->parentItem())) {
            ++behind;
        }
    }
    // Two full rows of five at this window size. Without a minimum, a loop that met no visible
    // card would pass.
    QVERIFY2(inView >= 10, qPrintable(QString::number(inView)));
    // At least one card out of view must still show its old song, which proves that the update
    // really came in two parts.
    QVERIFY(behind > 0);
    QTRY_VERIFY(allShowTheirCells());
}

// The grid follows the pointer for all its cards: the card whose cover it is on is hovered,
// also over its play button and when the grid scrolls under a still pointer; no other card is.
void SongViewsTest::gridCardsFollowTheStillPointer()
{
    QQuickItem *page = showGridOf(40);
    QVERIFY(page);
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    QVERIFY(grid);
    QQuickWindow &window = m_harness->window();
    // Collects every hovered card, so comparing with a list of one title also proves that no
    // second card is hovered.
    const auto hoveredTitles = [&] {
        QStringList titles;
        for (QQuickItem *card : findAll(page, QStringLiteral("macCatalogSongCard")))
            if (card->property("isHovered").toBool())
                titles.append(card->property("song").toMap().value("title").toString());
        return titles;
    };
    const auto cardOf = [&](const QString &title) -> QQuickItem * {
        for (QQuickItem *card : findAll(page, QStringLiteral("macCatalogSongCard")))
            if (card->property("song").toMap().value("title").toString() == title)
                return card;
        return nullptr;
    };
    QTRY_VERIFY(cardOf(QStringLiteral("Song 0")));
    QQuickItem *first = cardOf(QStringLiteral("Song 0"));
    // Worked out once, before any scrolling, so the same window position can be used again when
    // another card stands under it.
    const QPoint onCover = first->mapToScene({30, 30}).toPoint();
    QTest::mouseMove(&window, onCover);
    QTRY_COMPARE(hoveredTitles(), QStringList{QStringLiteral("Song 0")});
    QTRY_VERIFY(findItem(first, QStringLiteral("playButton")));
    QTest::mouseMove(&window, centreOf(findItem(first, QStringLiteral("playButton"))));
    // The expected title is already hovered, so a polled check would pass before a wrong change
    // had time to arrive. Waiting first and then comparing once gives such a change its chance.
    QTest::qWait(50);
    QCOMPARE(hoveredTitles(), QStringList{QStringLiteral("Song 0")});
    QVERIFY(findItem(first, QStringLiteral("dimming"))->isVisible());

    // The text under the cover is not the cover.
    QTest::mouseMove(&window, first->mapToScene({30, first->width() + 20}).toPoint());
    // The pointer now stands at the card's width plus 20 down from its top. The cover is as high
    // as the card is wide, so that point falls on the text.
    QTRY_COMPARE(hoveredTitles(), QStringList{});

    // A row further down, under the still pointer.
    QTest::mouseMove(&window, onCover);
    QTRY_COMPARE(hoveredTitles(), QStringList{QStringLiteral("Song 0")});
    // The number of cells in a row, from the width between the margins. It is rounded because the
    // division may give 4.9999 where five cells fit.
    const int columns = int(std::round((grid->width() - grid->property("leftMargin").toDouble()
                                        - grid->property("rightMargin").toDouble())
                                       / grid->property("cellWidth").toDouble()));
    QVERIFY(columns > 0);
    // Scrolling by exactly one cell height puts the cell one row down under the pointer, whose
    // index equals the number of columns: with five, "Song 5". No mouse event is sent, so the grid
    // has to notice by itself.
    grid->setProperty("contentY", grid->property("contentY").toDouble() + grid->property("cellHeight").toDouble());
    QTRY_COMPARE(hoveredTitles(), QStringList{QStringLiteral("Song %1").arg(columns)});

    // In the page's margin, beside the cards: none.
    QTest::mouseMove(&window, QPoint(5, onCover.y()));
    // Five pixels from the window's left edge, at the height of the cards, so only the horizontal
    // position takes the pointer off them.
    QTRY_COMPARE(hoveredTitles(), QStringList{});
}

void SongViewsTest::cardOverlayInItsThreeCases_data()
{
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("overlay");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("scale");

    // Playing decides the symbol and wins over hovering, while hovering alone decides the button's
    // scale. Without an overlay the symbol and the scale are not read, so their values in this row
    // do not matter.
    QTest::newRow("neither") << false << false << false << "" << 1.0;
    QTest::newRow("hovered") << true << false << true << "play.fill" << 1.05;
    QTest::newRow("playing") << false << true << true << "pause.fill" << 1.0;
    QTest::newRow("both") << true << true << true << "pause.fill" << 1.05;
}

void SongViewsTest::cardOverlayInItsThreeCases()
{
    QFETCH(bool, hovered);
    QFETCH(bool, playing);
    QFETCH(bool, overlay);
    QFETCH(QString, symbol);
    QFETCH(double, scale);
    // The third song, with 4000 plays and 3000 views, from which the counts at the end of the test
    // follow.
    const Song inanga = catalogue().at(2);
    QQuickItem *card = showPage("MacCatalogSongCard { width: 200 }",
                                {{"song", SongCardListModel::cardValue(inanga)}, {"isPlayingSong", playing}},
                                {300, 300});
    QVERIFY(card);
    card->setSize({200, 250});
    QQuickItem *cover = findItem(card, QStringLiteral("cover"));
    // In the window of 300 by 300, the point (250, 290) lies beyond the card's 200 by 250, so the
    // pointer is surely off it in the rows without hover.
    QTest::mouseMove(&m_harness->window(), hovered ? centreOf(cover) + QPoint(40, 40) : QPoint(250, 290));
    QTRY_COMPARE(card->property("isHovered").toBool(), hovered);
    // Treats a missing item like a hidden one, because the card may not create its overlay until
    // it is needed.
    const auto shows = [card](const char *name) {
        QQuickItem *item = findItem(card, QString::fromLatin1(name));
        return item && item->isVisible();
    };
    QCOMPARE(shows("dimming"), overlay);
    QCOMPARE(shows("overlay"), overlay);
    QCOMPARE(shows("playButton"), overlay);
    if (overlay) {
        QCOMPARE(findItem(card, QStringLiteral("playSymbol"))->property("name").toString(), symbol);
        // The scale is polled since it may take some frames to reach 1.05; the symbol has to be
        // right at once.
        QTRY_COMPARE(findItem(card, QStringLiteral("playButton"))->scale(), scale);
    }
    const QColor titleColour = findItem(card, QStringLiteral("title"))->property("color").value<QColor>();
    // Only hovering colours the title; a playing card that is not hovered keeps it white.
    QCOMPARE(titleColour, hovered ? QColor(255, 173, 136) : QColor(Qt::white));
    if (overlay) {
        QCOMPARE(findItem(card, QStringLiteral("playCount"))->property("text").toString(), QStringLiteral("4.0K"));
        // Again a third of the views: 3000 / 3 = 1000, shown as 1.0K.
        QCOMPARE(findItem(card, QStringLiteral("heartCount"))->property("text").toString(), QStringLiteral("1.0K"));
    }
}

void SongViewsTest::cardLinks()
{
    const QList<Song> songs = catalogue();
    QQuickItem *card = showPage("MacCatalogSongCard { width: 200 }",
                                {{"song", SongCardListModel::cardValue(songs.at(0))}, {"isPlayingSong", false}},
                                {300, 300});
    QVERIFY(card);
    card->setSize({200, 250});
    // The signal is declared in QML and has no C++ member to point to, so the spy names it by its
    // signature.
    QSignalSpy plays(card, SIGNAL(play()));
    QQuickWindow &window = m_harness->window();

    // The artist's name opens the artist, not the song.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(card, QStringLiteral("artistLink"))));
    QTRY_COMPARE(pushed().size(), 1);
    // A route is a map of a kind and a value, and for an artist the value is the slug, not the id
    // "a1".
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "artist"}, {"value", "kaze"}}));

    // Hovered, the dimmed cover away from the button still opens the song; the button plays.
    QQuickItem *cover = findItem(card, QStringLiteral("cover"));
    // Twelve pixels in from the cover's corner, far enough from the play button for the click to
    // reach the cover.
    const QPoint corner = cover->mapToScene({12, 12}).toPoint();
    QTest::mouseMove(&window, corner);
    QTRY_VERIFY(card->property("isHovered").toBool());
    QVERIFY(findItem(card, QStringLiteral("dimming"))->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, corner);
    QTRY_COMPARE(pushed().size(), 2);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "s1-slug"}}));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(card, QStringLiteral("playButton"))));
    QTRY_COMPARE(plays.size(), 1);
    // Still two routes: the click on the button must not also reach the cover's link beneath it.
    QCOMPARE(pushed().size(), 2);

    // The title opens the song too; a name without a slug, and no artist at all, link nowhere.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(card, QStringLiteral("titleLink"))));
    QTRY_COMPARE(pushed().size(), 3);
    // The song is replaced in the living card, as happens when a grid lends the card to another
    // cell, so the links have to follow the new value. Meddy has no slug: the name is shown but
    // cannot be opened.
    card->setProperty("song", SongCardListModel::cardValue(songs.at(1)));
    QVERIFY(!findItem(card, QStringLiteral("artistLink"))->isVisible());
    QCOMPARE(findItem(card, QStringLiteral("artistName"))->property("text").toString(), QStringLiteral("Meddy"));
    card->setProperty("song", SongCardListModel::cardValue(songs.at(2)));
    QVERIFY(!findItem(card, QStringLiteral("artistLink"))->isVisible());
    // Without an artist the card falls back to a fixed text in place of the name.
    QCOMPARE(findItem(card, QStringLiteral("artistName"))->property("text").toString(), QStringLiteral("Unknown Artist"));
}

void SongViewsTest::cardLinksByKeyboard_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("opened");

    const QVariantMap song{{"kind", "song"}, {"value", "s1-slug"}};
    // Each link is paired with a different key, so the three rows together cover Space, Return and
    // the keypad's Enter. The name column holds what the link tells assistive tools.
    QTest::newRow("cover, Space") << "coverLink" << int(Qt::Key_Space) << "Kigali Nights" << song;
    QTest::newRow("title, Return") << "titleLink" << int(Qt::Key_Return) << "Kigali Nights" << song;
    QTest::newRow("artist, Enter") << "artistLink" << int(Qt::Key_Enter) << "Kaze"
                                   << QVariantMap{{"kind", "artist"}, {"value", "kaze"}};
}

// The card's links are light items of their own, not buttons: each still takes focus from the
// keyboard, acts on its keys, and carries a link's role and name.
void SongViewsTest::cardLinksByKeyboard()
{
    QFETCH(QString, link);
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(QVariantMap, opened);
    QQuickItem *card = showPage("MacCatalogSongCard { width: 200 }",
                                {{"song", SongCardListModel::cardValue(catalogue().at(0))}, {"isPlayingSong", false}},
                                {300, 300});
    QVERIFY(card);
    card->setSize({200, 250});
    QQuickItem *item = findItem(card, link);
    QVERIFY(item);
    QVERIFY(item->activeFocusOnTab());
    // The ring does not exist before the link has focus, so a card at rest carries none. This must
    // be checked before focus is given.
    QVERIFY(!findItem(item, QStringLiteral("focusRing")));
    // Focus is given with the reason Tab would carry, so the link can tell it from a click.
    item->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(item->hasActiveFocus());
    // The focused link shows its ring, and only that one.
    QQuickItem *ring = findItem(item, QStringLiteral("focusRing"));
    QVERIFY(ring && ring->isVisible());
    // The ring is drawn around the link, not inside it.
    QVERIFY(ring->width() > item->width());
    // Searches the whole card, as a ring left visible on another link would not be found under
    // this one.
    const QList<QQuickItem *> rings = card->findChildren<QQuickItem *>(QStringLiteral("focusRing"));
    QCOMPARE(std::count_if(rings.cbegin(), rings.cend(), [](QQuickItem *shown) { return shown->isVisible(); }), 1);
    QTest::keyClick(&m_harness->window(), Qt::Key(key));
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), opened);
    // A key the link does not take opens nothing.
    QTest::keyClick(&m_harness->window(), Qt::Key_A);
    // Compared without waiting, directly after the key.
    QCOMPARE(pushed().size(), 1);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY(accessible->state().focusable);
    QVERIFY(accessible->actionInterface());
    // Pressing through the accessibility interface must open the same route as the key did, which
    // makes a second entry with equal content.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(pushed().size(), 2);
    QCOMPARE(pushed().last().toMap(), opened);
}

// The fake search returns four songs, of which the page keeps the two Afrobeat ones. The title's
// contrast is then measured on the picture of the window, so what counts is the colour as drawn
// and not the one set in QML.
void SongViewsTest::genrePageRowsAreReadable()
{
    MusicLibrary library(std::make_shared<SearchingRepository>(), nullptr, nullptr, nullptr, nullptr);
    QQuickItem *page = showPage("GenreSongsView {}", {{"library", QVariant::fromValue<QObject *>(&library)},
                                                      {"genre", "Afrobeat"},
                                                      {"isOnScreen", true}},
                                {800, 600});
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("genreSongRow")).size(), 2);
    QCOMPARE(findItem(page, QStringLiteral("title"))->property("text").toString(), QStringLiteral("Afrobeat"));

    const QImage picture = m_harness->window().grabWindow();
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 5000, "the genre page is blank");
    QQuickItem *title = findItem(findAll(page, QStringLiteral("genreSongRow")).first(), QStringLiteral("title"));
    QCOMPARE(title->property("text").toString(), QStringLiteral("Kigali Nights"));
    // The brightest pixel of the title's glyphs against the page background.
    const QRect area = title->mapRectToScene(title->boundingRect()).toAlignedRect() & picture.rect();
    // Starts at the background's own colour: if the area holds no text, the contrast comes out as
    // 1 and the check fails. Smoothed edges mix text with background, so the brightest pixel comes
    // closest to the text's true colour.
    QColor brightest(22, 21, 26);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (luminance(pixel) > luminance(brightest))
                brightest = pixel;
        }
    }
    // With the background's luminance near 0.008, a ratio of 4.5 needs a pixel of about 0.21 or
    // more.
    QVERIFY2(contrast(brightest, QColor(22, 21, 26)) >= 4.5,
             qPrintable(QStringLiteral("title contrast %1").arg(contrast(brightest, QColor(22, 21, 26)))));

    // A row opens its song.
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(title));
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "s1-slug"}}));
}

void SongViewsTest::genrePageStates()
{
    auto repository = std::make_shared<HeldSearch>();
    // Held before the page is shown, so that the loading row can be seen; the test then moves
    // through the empty and the error state with the same page.
    repository->searches.hold();
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);
    QQuickItem *page = showPage("GenreSongsView {}", {{"library", QVariant::fromValue<QObject *>(&library)},
                                                      {"genre", "Other"},
                                                      {"isOnScreen", true}},
                                {800, 600});
    QVERIFY(page);
    QVERIFY(findItem(page, QStringLiteral("loadingRow")));

    SearchCatalog answer;
    // None of the four songs has the genre "Other", so a successful answer still leaves the list
    // empty, and the page names the genre in its text.
    answer.songs = catalogue();
    repository->searches.release(answer);
    QTRY_VERIFY(findItem(page, QStringLiteral("emptyState")));
    QCOMPARE(findItem(page, QStringLiteral("emptyTitle"))->property("text").toString(),
             QStringLiteral("No Other songs yet"));

    // The failure is set up first and the load started after it, so the second search meets the
    // error.
    repository->searches.fail(CatalogError::invalidResponse());
    QMetaObject::invokeMethod(page->property("model").value<QObject *>(), "load");
    QTRY_VERIFY(findItem(page, QStringLiteral("errorState")));
    QCOMPARE(findItem(page, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("Tunora returned data the app could not read."));
}

void SongViewsTest::genreRowsOpenTheSongMenu_data()
{
    // An empty action stands for closing the menu with Escape. The queue lines are a song's id and
    // its source, and the requests are what the library service is expected to receive.
    QTest::addColumn<MenuOpening>("opening");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("right click, Play Now") << MenuOpening::RightClick << "playNow" << QStringList{"s4 catalog"} << QStringList();
    QTest::newRow("Menu key, Like") << MenuOpening::MenuKey << "like" << QStringList() << QStringList{"toggleLike s4"};
    QTest::newRow("Shift+F10, Add to Queue")
        << MenuOpening::ShiftF10 << "addToQueue" << QStringList{"s4 catalog"} << QStringList();
    QTest::newRow("Menu key, Escape") << MenuOpening::MenuKey << "" << QStringList() << QStringList();
}

// The second row's menu, opened from the row itself, acts on that row's song.
void SongViewsTest::genreRowsOpenTheSongMenu()
{
    QFETCH(MenuOpening, opening);
    // Decided before anything is set up, so a skipped row starts neither a player nor a page.
    if (leavesPointerCaseOut(opening))
        QSKIP("a menu case: runs as tst_songviews_pointer");
    QFETCH(QString, action);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, requests);
    PlaybackRig rig;
    PlayerController &player = rig.start();
    MusicLibrary library(std::make_shared<SearchingRepository>(), nullptr, nullptr, nullptr, nullptr);
    QQuickItem *page = showPage("GenreSongsView {}", {{"library", QVariant::fromValue<QObject *>(&library)},
                                                      {"player", QVariant::fromValue<QObject *>(&player)},
                                                      {"genre", "Afrobeat"},
                                                      {"isOnScreen", true}},
                                {800, 600});
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("genreSongRow")).size(), 2);
    QQuickItem *row = findAll(page, QStringLiteral("genreSongRow")).last();
    // Makes sure the last row found really is Zulu's, as the expected queue and requests name s4.
    QCOMPARE(findItem(row, QStringLiteral("title"))->property("text").toString(), QStringLiteral("Zulu"));
    QCOMPARE(findItem(row, QStringLiteral("songActionMenu"))->property("accessibleName").toString(),
             QStringLiteral("More actions for Zulu"));

    // The control the keyboard was on before: the row when a key opens the menu.
    QQuickItem *focusBefore = m_harness->window().activeFocusItem();
    QObject *menu = openContextMenu(m_harness->window(), row, opening);
    QVERIFY(menu);
    if (opening != MenuOpening::RightClick)
        focusBefore = row;
    if (action.isEmpty())
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
    else
        QVERIFY(chooseMenuRow(m_harness->window(), menu, action, opening));
    // The menu has to be closed before the results are read, since choosing a row and giving back
    // the focus are tied to its closing.
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(queueLines(player), queue);
    QCOMPARE(m_libraryService->requests(), requests);
    // Only the Like row expects a request, so the song must be liked in that row and in no other.
    QCOMPARE(m_preferences->isLiked(QStringLiteral("s4")), !requests.isEmpty());
    QVERIFY(pushed().isEmpty());
    // Closing the menu gives the focus back to where it was.
    QCOMPARE(m_harness->window().activeFocusItem(), focusBefore);
}

void SongViewsTest::genreListKeepsItsPlaceAndTabReachesEveryRow()
{
    // A search the test can hold is needed for the second half, where the page is examined while a
    // repeated load is still under way.
    auto repository = std::make_shared<HeldSearch>();
    repository->searches.hold();
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);
    QQuickItem *page = showPage("GenreSongsView {}", {{"library", QVariant::fromValue<QObject *>(&library)},
                                                      {"genre", "Pop"},
                                                      {"isOnScreen", true}},
                                {800, 600});
    QVERIFY(page);
    SearchCatalog answer;
    for (int i = 0; i < 40; ++i)
        answer.songs.append(song(QStringLiteral("g%1").arg(i), QStringLiteral("Song %1").arg(i),
                                 ArtistSummary{"a1", "Kaze", "kaze"}, "Pop", 1000 - i));
    repository->searches.release(answer);
    QTRY_VERIFY(!findAll(page, QStringLiteral("genreSongRow")).isEmpty());

    // Tab from the window's start reaches every row, each in view, in order.
    const QStringList names = walkWithTab(m_harness->window(), page);
    // A failed check inside the helper returns from the helper alone, so the test has to ask and
    // stop by itself.
    if (QTest::currentTestFailed())
        return;
    // The walk also names the page's other controls; keeping the names that begin with "Song "
    // leaves the rows alone.
    QStringList rows;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("Song ")))
            rows.append(name);
    }
    // Order and number are compared together: a row skipped, visited twice or out of place makes
    // the lists differ.
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("Song %1, Song · Kaze").arg(i);
    QCOMPARE(rows, expected);

    // Loading again (the page came back on screen) keeps the rows and the place.
    QQuickItem *list = findItem(page, QStringLiteral("genreSongList"));
    list->setProperty("contentY", 900.0);
    // Read back from the list instead of assuming 900, so the later checks compare with the
    // position it really took.
    const qreal place = list->property("contentY").toReal();
    QVERIFY(place > 0);
    QMetaObject::invokeMethod(page->property("model").value<QObject *>(), "load");
    // These checks run before the second answer is released: a reload that emptied the list or
    // showed the loading row would be caught here, even if the rows came back later.
    QCOMPARE(list->property("count").toInt(), 40);
    QVERIFY(!findItem(page, QStringLiteral("loadingRow")));
    QCOMPARE(list->property("contentY").toReal(), place);
    repository->searches.release(answer);
    QTRY_VERIFY(!page->property("model").value<QObject *>()->property("isLoading").toBool());
    // Checked again after the answer, because putting in the same 40 songs must not move the list
    // either.
    QCOMPARE(list->property("count").toInt(), 40);
    QCOMPARE(list->property("contentY").toReal(), place);
}

// Covers the two levels of keyboard use: Tab moves between the header's controls and the grid as a
// whole, and arrow keys move between cards while the focus stays on one item.
void SongViewsTest::songGridByKeyboard()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    QQuickItem *page = showGridOf(100, &player);
    QVERIFY(page);
    // The grid is one stop, after the header's controls: Tab goes round the page once without
    // entering the cards, whose order in the Tab chain a scroll would shuffle.
    const QStringList names = walkReachingEveryControl(m_harness->window(), page);
    if (QTest::currentTestFailed())
        return;
    // "Songs" is the grid's stop. It must come up once and last in the round, with no card's name
    // among the others.
    QCOMPARE(names.count(QStringLiteral("Songs")), 1);
    QCOMPARE(names.last(), QStringLiteral("Songs"));
    QVERIFY2(names.indexOf(QStringLiteral("Play All")) < names.indexOf(QStringLiteral("Songs")), qPrintable(names.join(", ")));
    for (const QString &name : names)
        QVERIFY2(!name.startsWith(QLatin1String("Song ")), qPrintable(name));

    // The round ended on the first control again; Shift+Tab goes back to the cards.
    QTest::keyClick(&m_harness->window(), Qt::Key_Tab, Qt::ShiftModifier);
    // The arrows walk every card, each announced and in view, its play button shown and named.
    QQuickItem *stop = m_harness->window().activeFocusItem();
    QCOMPARE(stop->objectName(), QStringLiteral("cardsStop"));
    // The stop is a single item for all cards, so the current card is told through its
    // description, which is read afresh on each call.
    const auto announced = [stop] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
        return accessible ? accessible->text(QAccessible::Description) : QString();
    };
    for (int card = 0; card < 100; ++card) {
        // Card 0 is current on arrival, so 99 presses of Right visit all 100 cards.
        if (card > 0)
            QTest::keyClick(&m_harness->window(), Qt::Key_Right);
        QCOMPARE(announced(), QStringLiteral("Song %1, Kaze").arg(card));
        // The stop points to the cell of its current card. It is asked for again each time, since
        // scrolling changes which cells exist.
        QQuickItem *cell = stop->property("focusRevealItem").value<QQuickItem *>();
        QVERIFY(cell);
        QVERIFY2(isShownIn(cell, page), qPrintable(QStringLiteral("card %1 out of view").arg(card)));
        QQuickItem *button = findItem(cell, QStringLiteral("playButton"));
        QVERIFY2(button && button->isVisible(), qPrintable(QStringLiteral("card %1 without its play button").arg(card)));
        QCOMPARE(accessibleName(button), QStringLiteral("Play Song %1").arg(card));
        QVERIFY(findItem(cell, QStringLiteral("keyboardRing")));
        // The focus must not move into the card, even though its play button is shown.
        QCOMPARE(m_harness->window().activeFocusItem(), stop);
    }
    // One card shows the keyboard's ring.
    QCOMPARE(page->findChildren<QQuickItem *>(QStringLiteral("keyboardRing")).size(), 1);

    // Space plays the card's song, Return opens it.
    QTest::keyClick(&m_harness->window(), Qt::Key_Home);
    // Moving one on from the first card makes the expected song m1, so a grid that always played
    // the first card would fail.
    QTest::keyClick(&m_harness->window(), Qt::Key_Right);
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    // Space adds to the queue only the card's own song, not the whole list, and opens no route;
    // Return then makes the first one.
    QTRY_COMPARE(queueLines(player), QStringList{QStringLiteral("m1 catalog")});
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().last().toMap(), (QVariantMap{{"kind", "song"}, {"value", "m1-slug"}}));
}

void SongViewsTest::songGridKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("expected");

    // A key and its modifiers are packed into one int, which the test takes apart again.
    const int ctrl = int(Qt::ControlModifier);
    // Five cards a row, and one row a page key moves at this window's height.
    QTest::newRow("right") << 0 << QList<int>{Qt::Key_Right} << 1;
    QTest::newRow("left on the first stays") << 0 << QList<int>{Qt::Key_Left} << 0;
    // Card 5 is the first of the second row, so Left goes to 4, the last of the first.
    QTest::newRow("left wraps to the row above") << 5 << QList<int>{Qt::Key_Left} << 4;
    QTest::newRow("down a row") << 2 << QList<int>{Qt::Key_Down} << 7;
    QTest::newRow("up a row") << 7 << QList<int>{Qt::Key_Up} << 2;
    QTest::newRow("up on the first row stays") << 3 << QList<int>{Qt::Key_Up} << 3;
    // 97 cards have indexes 0 to 96, and the last row holds only 95 and 96.
    QTest::newRow("down on the last row stays") << 96 << QList<int>{Qt::Key_Down} << 96;
    // The first Down goes from 88 to 93. The next would be 98, which does not exist, so the
    // keyboard lands on the last card, 96.
    QTest::newRow("down to a short last row") << 88 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 96;
    QTest::newRow("end") << 0 << QList<int>{Qt::Key_End} << 96;
    QTest::newRow("ctrl+end") << 0 << QList<int>{ctrl | Qt::Key_End} << 96;
    QTest::newRow("home") << 60 << QList<int>{Qt::Key_Home} << 0;
    QTest::newRow("right on the last stays") << 96 << QList<int>{Qt::Key_Right} << 96;
    // Two presses of one row each: 2, 7, 12.
    QTest::newRow("page down") << 2 << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 12;
    QTest::newRow("page up") << 52 << QList<int>{Qt::Key_PageUp} << 47;
    // Card 1 has no row above it, so it stays where it is and does not jump to card 0.
    QTest::newRow("page up on the first row stays") << 1 << QList<int>{Qt::Key_PageUp} << 1;
}

// The keys of a desktop grid over 97 cards (a short last row), from a card the keyboard is on.
void SongViewsTest::songGridKeys()
{
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, expected);
    QQuickItem *page = showGridOf(97);
    QVERIFY(page);
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    // The expected indexes hold only for five cards a row and one row a page, so both are checked
    // first. A change of layout then fails here and not as a puzzling index.
    QCOMPARE(grid->property("cellsPerRow").toInt(), 5);
    QVariant rowsPerPage;
    // A function written in QML returns its value as a QVariant, so the result has to be received
    // as one.
    QVERIFY(QMetaObject::invokeMethod(grid, "rowsPerPage", Q_RETURN_ARG(QVariant, rowsPerPage)));
    QCOMPARE(rowsPerPage.toInt(), 1);
    QQuickItem *stop = findItem(page, QStringLiteral("cardsStop"));
    // The starting card is set directly, which spares up to 96 key presses and keeps each row
    // about its own keys.
    grid->setProperty("keyboardIndex", start);
    stop->forceActiveFocus(Qt::TabFocusReason);
    for (int key : std::as_const(keys))
        QTest::keyClick(&m_harness->window(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(grid->property("keyboardIndex").toInt(), expected);
    QQuickItem *cell = stop->property("focusRevealItem").value<QQuickItem *>();
    QVERIFY(cell);
    // The index alone is not enough: the grid must also have scrolled the card into view and name
    // the right song.
    QVERIFY(isShownIn(cell, page));
    QCOMPARE(accessibleName(cell), QStringLiteral("Song %1, Kaze").arg(expected));
}

// The cards' stop tells assistive tools (and a magnifier that follows them) the box of the cards
// in view, under the header while it shows: inside the window, holding the ringed card, wherever
// the grid has scrolled, also after it was scrolled far by a page opened and closed.
void SongViewsTest::theSongsListReportsTheCardsInView()
{
    QQuickItem *page = showGridOf(97);
    QVERIFY(page);
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    QQuickItem *stop = findItem(page, QStringLiteral("cardsStop"));
    QQuickWindow &window = m_harness->window();
    // Accessible boxes are in screen coordinates, so the window and the grid are mapped to the
    // screen before they are compared.
    const QRect onScreen(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QRect gridBox(grid->mapToGlobal(QPointF(0, 0)).toPoint(), grid->size().toSize());
    const auto told = [stop] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
        return accessible ? accessible->rect() : QRect();
    };
    const auto ringed = [stop] {
        auto *cell = stop->property("focusRevealItem").value<QQuickItem *>();
        return cell ? QRect(cell->mapToGlobal(QPointF(0, 0)).toPoint(), cell->size().toSize()) : QRect();
    };
    stop->forceActiveFocus(Qt::TabFocusReason);
    // The 0 stands for no key, so the box is first checked as it is when the stop has just taken
    // focus.
    for (const int key : {0, int(Qt::Key_End), int(Qt::Key_Home), int(Qt::Key_PageDown)}) {
        if (key != 0)
            QTest::keyClick(&window, Qt::Key(key));
        // While the grid still moves, the box and the ringed card could be read at different
        // positions.
        QTRY_VERIFY(!grid->property("moving").toBool());
        const QRect box = told();
        QVERIFY2(onScreen.contains(box) && gridBox.contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        QVERIFY2(box.contains(ringed()), qPrintable(QStringLiteral("key %1: %2,%3 %4x%5").arg(key).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // The box spans the whole grid, margins included, not just the columns of cards.
        QCOMPARE(box.width(), gridBox.width());
        // Down to the grid's foot; the bridge rounds the fractions of the header's edge.
        QVERIFY(qAbs(box.bottom() - gridBox.bottom()) <= 1);
    }
    // Scrolled far down by other means, the header gone: the box is the grid's.
    grid->setProperty("contentY", grid->property("contentHeight").toReal() - grid->height());
    // The header no longer takes room at the top, so the box must now begin at the grid's own top
    // edge. One pixel of difference is allowed for rounding.
    QTRY_VERIFY(qAbs(told().top() - gridBox.top()) <= 1 && told().width() == gridBox.width());
}

void SongViewsTest::everyStopTellsTheBoxItDraws_data()
{
    QTest::addColumn<bool>("genre");
    // The share is handed to the helper that scrolls the page: 0.6 leaves 40 percent of the stop
    // in view, 0.9 a tenth.
    QTest::addColumn<qreal>("cut"); // how much of a stop the page's top hides; none at 0
    QTest::addRow("songs, at the top") << false << 0.0;
    QTest::addRow("songs, a stop cut by the top") << false << 0.6;
    QTest::addRow("genre, at the top") << true << 0.0;
    QTest::addRow("genre, a row cut by the top") << true << 0.6;
    QTest::addRow("genre, a row barely shown") << true << 0.9;
}

// Every stop of the songs and genre pages tells assistive tools (and a magnifier that follows
// them) the part of it that shows, focused or not, in a short window: at the top, where the
// window's foot cuts rows, and scrolled so that the page's top cuts one.
void SongViewsTest::everyStopTellsTheBoxItDraws()
{
    QFETCH(bool, genre);
    QFETCH(qreal, cut);
    // Turns accessibility on by hand, as no assistive tool is connected that would do so.
    QAccessible::setActive(true);
    auto repository = std::make_shared<HeldSearch>();
    MusicLibrary library(repository, nullptr, nullptr, nullptr, nullptr);
    QQuickItem *page = nullptr;
    // The genre page gets its songs from the held search and the songs page from m_repository;
    // from there on both run the same checks. The window is only 430 high, so that rows are cut at
    // its foot.
    if (genre) {
        repository->searches.hold();
        page = showPage("GenreSongsView {}", {{"library", QVariant::fromValue<QObject *>(&library)},
                                              {"genre", "Pop"},
                                              {"isOnScreen", true}},
                        {800, 430});
        QVERIFY(page);
        SearchCatalog answer;
        for (int i = 0; i < 40; ++i)
            answer.songs.append(song(QStringLiteral("g%1").arg(i), QStringLiteral("Song %1").arg(i),
                                     ArtistSummary{"a1", "Kaze", "kaze"}, "Pop", 1000 - i));
        repository->searches.release(answer);
        QTRY_VERIFY(!findAll(page, QStringLiteral("genreSongRow")).isEmpty());
    } else {
        QList<Song> songs;
        for (int i = 0; i < 60; ++i)
            songs.append(song(QStringLiteral("m%1").arg(i), QStringLiteral("Song %1").arg(i),
                              ArtistSummary{"a1", "Kaze", "kaze"}, "Pop", 1000 - i));
        m_repository->allSongs.answer(songs);
        page = showPage("MacSongsView {}", {{"library", QVariant::fromValue<QObject *>(m_library.get())},
                                            {"isOnScreen", true}},
                        {1180, 430});
        QVERIFY(page);
        // The list is complete before any scrolling, so there is enough content to cut a stop at
        // the top.
        QTRY_COMPARE(page->property("model").value<MacSongsViewModel *>()->count(), 60);
    }
    // Boxes on the screen are compared below, so the window has to be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
    if (cut > 0) {
        // The helper returns an empty text when it managed the cut, otherwise the reason, which
        // becomes the failure message.
        const QString uncut = cutAStopPartlyOut(page, cut);
        QVERIFY2(uncut.isEmpty(), qPrintable(uncut));
    }
    // Once the page has built what the scroll brought into view.
    QTRY_VERIFY2(boxesUnlikeDrawn(page).isEmpty(), qPrintable(boxesUnlikeDrawn(page).join(QStringLiteral("; "))));
}

// The moc output follows the class because its Q_OBJECT declaration is in this source file.
QTEST_MAIN(SongViewsTest)
#include "tst_songviews.moc"
#include "PagesQmlModules.h"

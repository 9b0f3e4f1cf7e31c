/*
 * Drives the browse pages in a real window against fake repositories and checks what shows, what
 * has focus and what a click does. A test first gives the fakes their answers, then starts the
 * library's loads, then builds a page with the stores it accepts, and waits for the result with
 * QTRY macros because loads and card building end later. Qt Test calls init() and cleanup() around
 * each data row, so each row gets new fakes, a new library, a new player rig and a new stop
 * source. The order matters at both ends: answers go in before loads start, and loads stop before
 * the objects they use are destroyed.
 */
#include "../catalog/FakeRepositories.h"
#include "AccessibleTree.h"
#include "BrowseCatalogModel.h"
#include "CatalogError.h"
#include "BoundTask.h"
#include "ImageCache.h"
#include "MusicLibrary.h"
#include "NewsQmlModules.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "ScriptedBrowseProfile.h"
#include "StrictJsonWriter.h"
#include "URLSessionHTTPClient.h"
#include "VisibleItems.h"

#include <QAnimationDriver>
#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>
#include <cmath>

using namespace tunora;
using namespace tunora::test;

namespace {

// Every text follows from the id, so a test can tell songs apart by id alone: song("n3") has the
// slug "n3-slug" and the title "Song n3". Passing std::nullopt gives a song without an artist.
Song song(const QString &id, std::optional<ArtistSummary> artist = ArtistSummary{"a1", "Kaze", "kaze"})
{
    return Song{.id = id, .slug = id + "-slug", .title = "Song " + id, .artist = std::move(artist)};
}

// Ids count from 1 in list order, so the card at index i holds "n" or "a" followed by i + 1; the
// grid test relies on this to find a card's place. Zero for both counts gives an empty home.
HomeCatalog catalogue(int releases, int artists)
{
    HomeCatalog home;
    for (int i = 1; i <= releases; ++i)
        home.newReleases.append(song(QStringLiteral("n%1").arg(i)));
    // The second release loses its artist, so a filled page also draws a card with no artist. With
    // fewer than two releases there is no such entry, hence the guard.
    if (releases > 1)
        home.newReleases[1].artist.reset();
    for (int i = 1; i <= artists; ++i)
        home.featuredArtists.append(Artist{.id = QStringLiteral("a%1").arg(i), .name = QStringLiteral("Artist %1").arg(i),
                                           .slug = QStringLiteral("artist-%1").arg(i)});
    return home;
}

// Articles take the three categories in turn, so each third one is in "Releases": of 12, numbers
// 3, 6, 9 and 12, which is the count of 4 the chip test expects. Only the first has no excerpt.
QList<NewsArticle> articles(int count)
{
    QList<NewsArticle> list;
    // The time given below cannot be parsed on purpose; the cards then show "recently", a text
    // that does not depend on when the test runs.
    const QStringList categories{"Interviews", "Culture", "Releases"};
    for (int i = 1; i <= count; ++i)
        list.append(NewsArticle{.id = QStringLiteral("a%1").arg(i), .title = QStringLiteral("Article %1").arg(i),
                                .slug = "article", .excerpt = i == 1 ? std::nullopt : std::optional<QString>("Excerpt"),
                                .category = categories.at((i - 1) % 3), .authorName = "Desk",
                                .publishedAt = "not a time"});
    return list;
}

// Animation time that moves only when the test steps it.
class SteppedAnimationDriver final : public QAnimationDriver {
public:
    // Elapsed time starts again from zero each time the driver starts, so time stepped for one
    // animation does not carry over into a later run of the driver.
    SteppedAnimationDriver()
    {
        connect(this, &QAnimationDriver::started, this, [this] { m_elapsed = 0; });
    }
    qint64 elapsed() const override { return m_elapsed; }
    // Splits the time into 16 ms frames with a shorter last one: step(134) makes eight frames of
    // 16 and one of 6. The sum is exact, so step(16) followed by step(134) comes to exactly 150
    // ms.
    void step(int milliseconds)
    {
        // In frames, as the window would draw them.
        for (int passed = 0; passed < milliseconds; passed += 16) {
            // The clock moves before advance(), because the animations read elapsed() while
            // advancing; the other way round they would lag one frame behind.
            m_elapsed += std::min(16, milliseconds - passed);
            advance();
        }
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace

// The browse pages as the user sees them: every view loads without a QML warning, each page's
// body for its data, load and sign-in, the grid's single column, the sign-in sheet, the history's
// numbering, the cards' click targets, and pictures of the pages.
class BrowseViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyViewLoads_data();
    void everyViewLoads();
    void pageStates_data();
    void pageStates();
    void everyPageByKeyboard_data();
    void everyPageByKeyboard();
    void everyStopTellsTheBoxItDraws_data();
    void everyStopTellsTheBoxItDraws();
    void oneColumnStretchesToItsMaximum_data();
    void oneColumnStretchesToItsMaximum();
    void cardsOfARowLineUp_data();
    void cardsOfARowLineUp();
    void gridBuildsOnlyTheCardsInView_data();
    void gridBuildsOnlyTheCardsInView();
    void signInSheetOpensClosesAndOpensAgain();
    void historyRenumbersAndPlays();
    void clickTargets_data();
    void clickTargets();
    void hoverFadesAndSprings_data();
    void hoverFadesAndSprings();
    void newsChipsAndSheet();
    void pagesAreDrawn_data();
    void pagesAreDrawn();

private:
    // Builds the named page with the stores it accepts and returns its root item. Scenario data,
    // the stored history above all, has to be in place before the call, since the player is
    // started here.
    QQuickItem *showBrowsePage(const QByteArray &page, bool signedIn = false, QSize size = {1180, 720});
    // The launch loads, as the root view starts them.
    void startLoads();
    // A name without a branch, such as the empty string, changes nothing and starts no load.
    void prepare(const QString &scenario);

    // The fakes are shared with the library, and the test keeps its own pointers so that it can
    // set answers after the library has been made.
    std::shared_ptr<FakeCatalogRepository> m_catalog;
    std::shared_ptr<FakeNewsRepository> m_news;
    std::unique_ptr<MusicLibrary> m_library;
    // Owns the player and the defaults its history is stored in. The player is started in
    // showBrowsePage(), which leaves prepare() time to write that history.
    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<ScriptedBrowseProfile> m_profile;
    // Its token goes to each detached load, so one request_stop() in cleanup() ends them together.
    std::stop_source m_loads;
};

// The picture cache is opened once for the whole run, unlike the services, which init() makes anew
// for each row.
void BrowseViewsTest::initTestCase()
{
    openPictureCache(std::make_shared<URLSessionHTTPClient>());
}

// Makes everything a row can change. The two fakes come before the library, which takes them in
// its constructor; the three null arguments are services these tests do without.
void BrowseViewsTest::init()
{
    openHarness();
    openNavigator();
    m_catalog = std::make_shared<FakeCatalogRepository>();
    m_news = std::make_shared<FakeNewsRepository>();
    m_library = std::make_unique<MusicLibrary>(m_catalog, nullptr, nullptr, nullptr, m_news);
    m_rig = std::make_unique<PlaybackRig>();
    m_profile = std::make_unique<ScriptedBrowseProfile>();
    // A stop source cannot be taken back once stopped, and cleanup() stops it after each row.
    // Without a new one, the next row's loads would begin already cancelled.
    m_loads = std::stop_source();
}

// Takes things down from the page inwards: loads are told to stop, the page goes, the last reads
// finish, and only then are the library, the player rig and the profile destroyed.
void BrowseViewsTest::cleanup()
{
    // Held loads and reads end as cancelled before their services go.
    m_loads.request_stop();
    m_harness.reset();
    // Reads of the profile finish through the event loop, not inside the reset above. Waiting for
    // zero keeps m_profile alive until none of them can still touch it.
    QTRY_COMPARE(m_profile->waiting, 0);
    // Objects released with deleteLater() are still alive here. Sending their delete events now
    // destroys them while the library and player they may point to still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeHarness();
    m_library.reset();
    m_rig.reset();
    m_profile.reset();
    // The warnings are checked last, after the page and the services have gone, so the check
    // applies to taking a page down as well as to showing it.
    verifyNoWarnings();
}

// Picks the properties for the page by name from one full set. Only the accepted ones may be
// passed, as a page has no property for the others: MacHistoryView gets the player but not the
// library, and MacPlaylistsView gets the navigator alone.
QQuickItem *BrowseViewsTest::showBrowsePage(const QByteArray &page, bool signedIn, QSize size)
{
    // Each page gets the stores its section gives it in the app.
    static const QHash<QByteArray, QStringList> accepted{
        {"MacReleasesView", {"library", "player", "isOnScreen"}},
        {"MacNewsView", {"library", "isOnScreen"}},
        {"MacArtistsDirectoryView", {"library", "isOnScreen"}},
        {"MacHistoryView", {"player", "isOnScreen"}},
        {"MacLikesView", {"isSignedIn", "profileRepository", "isOnScreen"}},
        {"MacFollowingView", {"isSignedIn", "profileRepository", "isOnScreen"}},
        {"MacPlaylistsView", {}},
    };
    // The whole map is filled whatever the page, so start() runs for every page, even one that
    // takes no player. Tests can therefore use m_rig->controller() after this call and find an
    // empty queue where nothing was played.
    const QVariantMap all{{"library", QVariant::fromValue<QObject *>(m_library.get())},
                          {"player", QVariant::fromValue<QObject *>(&m_rig->start())},
                          {"profileRepository", QVariant::fromValue<QObject *>(m_profile.get())},
                          {"isSignedIn", signedIn},
                          {"isOnScreen", true}};
    // The navigator is outside the table because every page takes it. A page missing from the
    // table gets an empty list from value(), and so the navigator only.
    QVariantMap properties{{"navigator", QVariant::fromValue(m_navigator.get())}};
    for (const QString &key : accepted.value(page))
        properties.insert(key, all.value(key));
    return showPage(page + " {}", properties, size);
}

// The two loads run apart from each other and nothing waits for them here; the tests wait for what
// the page shows. The lambdas hold a plain pointer to the library, which is why cleanup() stops
// the loads before it resets m_library.
void BrowseViewsTest::startLoads()
{
    startDetached([library = m_library.get()](std::stop_token stop) { return library->loadHome(false, stop); },
                  m_loads.get_token());
    startDetached([library = m_library.get()](std::stop_token stop) { return library->loadNews(false, stop); },
                  m_loads.get_token());
}

// Puts the store and the services in the state a scenario names: "loading", "failed", "empty",
// "filled" (catalogue and news), "held" (likes), "history", "long" (every page longer than a
// short window).
void BrowseViewsTest::prepare(const QString &scenario)
{
    // Each fake is set before startLoads(), so that a load finds its answer, failure or hold
    // already there. The profile is read by the page itself and needs only its fields set.
    if (scenario == QLatin1String("loading")) {
        m_catalog->home.hold();
        m_news->articles.hold();
        m_profile->holding = true;
        startLoads();
    } else if (scenario == QLatin1String("failed")) {
        // The status number ends up in the text on the page: 503 is shown as "The catalog request
        // failed (503).", which pageStates() compares word for word.
        m_catalog->home.fail(CatalogError::server(503));
        m_news->articles.fail(CatalogError::server(503));
        m_profile->fails = true;
        startLoads();
    } else if (scenario == QLatin1String("empty")) {
        // The profile is left as init() made it, with no likes and no followed artists, so this
        // scenario also serves the empty likes and following pages.
        m_catalog->home.answer(catalogue(0, 0));
        m_news->articles.answer({});
        startLoads();
    } else if (scenario == QLatin1String("filled")) {
        // These sizes are the counts pageStates() expects: 12 song cards, 4 artist cards and 3
        // articles. The followed artist's id gives the object name "artist:f1" that the following
        // page is recognised by.
        m_catalog->home.answer(catalogue(12, 4));
        m_news->articles.answer(articles(3));
        m_profile->summary = ScriptedBrowseProfile::liked(3);
        m_profile->artists = {Artist{.id = "f1", .name = "Followed", .slug = "followed"}};
        startLoads();
    } else if (scenario == QLatin1String("long")) {
        m_catalog->home.answer(catalogue(24, 12));
        m_news->articles.answer(articles(8));
        m_profile->summary = ScriptedBrowseProfile::liked(16);
        for (int i = 1; i <= 10; ++i)
            m_profile->artists.append(Artist{.id = QStringLiteral("f%1").arg(i), .name = QStringLiteral("Followed %1").arg(i),
                                             .slug = QStringLiteral("followed-%1").arg(i)});
        QList<Song> played;
        for (int i = 1; i <= 12; ++i)
            played.append(song(QStringLiteral("h%1").arg(i)));
        // History does not come from a load but from the player's defaults, so it is written there
        // as JSON before showBrowsePage() starts the player.
        m_rig->defaults->setData(PlayerController::recentlyPlayedKey, StrictJsonWriter::write(played));
        startLoads();
    } else if (scenario == QLatin1String("history")) {
        // Touches only the defaults and starts no load, so it can be combined with another
        // scenario, as clickTargets() does with "filled". The third song has no artist, which
        // makes its row fall back to "Unknown Artist".
        m_rig->defaults->setData(PlayerController::recentlyPlayedKey,
                                 StrictJsonWriter::write(QList<Song>{song("h1"), song("h2"), song("h3", std::nullopt)}));
    }
}

// Each row is a piece of QML source for one view, from whole pages to the small parts they are
// built of. The pages stand without any properties, so they also have to load before a store is
// set.
void BrowseViewsTest::everyViewLoads_data()
{
    QTest::addColumn<QByteArray>("source");

    // A song as the QML side sees it, a plain object. It claims an artist but gives an empty name,
    // slug and cover, so the card has to cope with blank texts as well.
    const QByteArray song = "({ id: 's1', slug: 's1', title: 'Song', hasArtist: true, artistName: '', artistSlug: '', "
                            "coverURL: '', rank: 1 })";
    QTest::newRow("MacReleasesView") << QByteArray("MacReleasesView {}");
    QTest::newRow("MacNewsView") << QByteArray("MacNewsView {}");
    QTest::newRow("MacArtistsDirectoryView") << QByteArray("MacArtistsDirectoryView {}");
    QTest::newRow("MacLikesView") << QByteArray("MacLikesView {}");
    QTest::newRow("MacFollowingView") << QByteArray("MacFollowingView {}");
    QTest::newRow("MacPlaylistsView") << QByteArray("MacPlaylistsView {}");
    QTest::newRow("MacHistoryView") << QByteArray("MacHistoryView {}");
    QTest::newRow("MacSongCard") << "MacSongCard { width: 200; song: " + song + " }";
    QTest::newRow("MacHistorySongRow") << "MacHistorySongRow { width: 600; rank: 1; song: " + song + " }";
    // The excerpt is null and not an empty string, which is how an article without one reaches the
    // card.
    QTest::newRow("MacNewsArticleFullCard")
        << QByteArray("MacNewsArticleFullCard { width: 320; article: ({ id: 'n', title: 'T', excerpt: null, "
                      "category: '', hasImage: false, imageUrl: '', publishedText: 'recently' }) }");
    QTest::newRow("MacArtistGridCard")
        << QByteArray("MacArtistGridCard { width: 160; artist: ({ id: 'a', name: '', slug: 'a', avatarURL: '' }) }");
    QTest::newRow("BrowsePageFrame")
        << QByteArray("BrowsePageFrame { navigationTitle: 'N'; eyebrow: 'E'; title: 'T'; subtitle: 'S' }");
    QTest::newRow("BrowseCardGrid")
        << QByteArray("BrowseCardGrid { width: 600; minimum: 180; maximum: 220; spacing: 20; model: 3; "
                      "delegate: BrowsePlaceholderTile { width: 100; height: 100 } }");
    QTest::newRow("BrowsePlaceholderTile") << QByteArray("BrowsePlaceholderTile { width: 100; height: 230; radius: 14 }");
    QTest::newRow("BrowseEmptyStateBlock")
        << QByteArray("BrowseEmptyStateBlock { width: 600; symbol: 'heart'; title: 'T'; message: 'M'; isLibrary: true }");
    QTest::newRow("BrowseSignInCard") << QByteArray("BrowseSignInCard { width: 600; symbol: 'heart'; title: 'T'; message: 'M' }");
    // The sheet sits inside an Item because the test needs an item as the root of what it shows;
    // the other sources are items themselves.
    QTest::newRow("BrowseSignInSheet") << QByteArray("Item { BrowseSignInSheet {} }");
}

// Building the view is the whole test. A null result means the source failed to load; warnings
// from a view that did load are left to verifyNoWarnings() in cleanup().
void BrowseViewsTest::everyViewLoads()
{
    QFETCH(QByteArray, source);
    QQuickItem *view = showPage(source, {}, {1000, 700});
    QVERIFY(view);
}

// Pairs each page with a scenario and the one object that proves the right body is shown. Where a
// count matters it comes from prepare(): "filled" gives 12 songs, 4 artists and 3 articles. An
// empty text means the object's text is not compared.
void BrowseViewsTest::pageStates_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("shown"); // the object that must be visible
    QTest::addColumn<int>("count");     // how many of them
    QTest::addColumn<QString>("text");  // its title text, when it has one

    // Shown with nothing held, the page loads the catalogue itself; the fake answers an empty one.
    QTest::newRow("releases, not loaded") << QByteArray("MacReleasesView") << "" << false << "emptyTitle" << 1
                                          << "No releases available";
    QTest::newRow("releases, loading") << QByteArray("MacReleasesView") << "loading" << false << "placeholderTile" << 8 << "";
    QTest::newRow("releases, failed") << QByteArray("MacReleasesView") << "failed" << false << "failureMessage" << 1
                                      << "The catalog request failed (503).";
    QTest::newRow("releases, empty") << QByteArray("MacReleasesView") << "empty" << false << "emptyTitle" << 1
                                     << "No releases available";
    QTest::newRow("releases, filled") << QByteArray("MacReleasesView") << "filled" << false << "macSongCard" << 12 << "";
    QTest::newRow("artists, loading") << QByteArray("MacArtistsDirectoryView") << "loading" << false << "placeholderCell"
                                      << 10 << "";
    QTest::newRow("artists, failed") << QByteArray("MacArtistsDirectoryView") << "failed" << false << "tryAgainButton" << 1
                                     << "";
    QTest::newRow("artists, empty") << QByteArray("MacArtistsDirectoryView") << "empty" << false << "emptyTitle" << 1
                                    << "No artists available";
    QTest::newRow("artists, filled") << QByteArray("MacArtistsDirectoryView") << "filled" << false
                                     << "macArtistGridCard" << 4 << "";
    QTest::newRow("news, loading") << QByteArray("MacNewsView") << "loading" << false << "placeholderTile" << 6 << "";
    QTest::newRow("news, failed") << QByteArray("MacNewsView") << "failed" << false << "failureMessage" << 1
                                  << "The catalog request failed (503).";
    QTest::newRow("news, no service") << QByteArray("MacNewsView") << "" << false << "emptyTitle" << 1
                                      << "No articles found";
    QTest::newRow("news, empty") << QByteArray("MacNewsView") << "empty" << false << "emptyTitle" << 1
                                 << "No articles found";
    QTest::newRow("news, filled") << QByteArray("MacNewsView") << "filled" << false << "macNewsArticleFullCard" << 3 << "";
    QTest::newRow("history, empty") << QByteArray("MacHistoryView") << "" << false << "emptyTitle" << 1
                                    << "No listening history yet";
    QTest::newRow("history, filled") << QByteArray("MacHistoryView") << "history" << false << "macHistorySongRow" << 3
                                     << "";
    QTest::newRow("playlists, signed out") << QByteArray("MacPlaylistsView") << "" << false << "emptyMessage" << 1
                                           << "Create and customize your custom playlists on Tunora.";
    QTest::newRow("playlists, signed in") << QByteArray("MacPlaylistsView") << "" << true << "emptyTitle" << 1
                                          << "Playlists";
    QTest::newRow("likes, signed out") << QByteArray("MacLikesView") << "" << false << "signInTitle" << 1
                                       << "Sign in to view your Liked Songs";
    QTest::newRow("likes, reading") << QByteArray("MacLikesView") << "loading" << true << "placeholderTile" << 6 << "";
    // The text is that of the error the scripted profile fails with, passed on to the page as it
    // is, so it speaks of signing in although the page is signed in.
    QTest::newRow("likes, failed") << QByteArray("MacLikesView") << "failed" << true << "failureMessage" << 1
                                   << "Sign in to see your recommendations.";
    QTest::newRow("likes, none") << QByteArray("MacLikesView") << "empty" << true << "emptyTitle" << 1
                                 << "No liked songs yet";
    QTest::newRow("likes, some") << QByteArray("MacLikesView") << "filled" << true << "likesView" << 1 << "";
    QTest::newRow("following, signed out") << QByteArray("MacFollowingView") << "" << false << "signInTitle" << 1
                                           << "Sign in to view followed artists";
    QTest::newRow("following, none") << QByteArray("MacFollowingView") << "empty" << true << "emptyTitle" << 1
                                     << "You're not following any artists yet";
    QTest::newRow("following, some") << QByteArray("MacFollowingView") << "filled" << true << "artist:f1" << 1 << "";
}

// First waits for the expected object, then checks that nothing belonging to another state is
// visible with it.
void BrowseViewsTest::pageStates()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, scenario);
    QFETCH(bool, signedIn);
    QFETCH(QString, shown);
    QFETCH(int, count);
    QFETCH(QString, text);

    prepare(scenario);
    QQuickItem *view = showBrowsePage(page, signedIn);
    QVERIFY(view);

    // Only this check waits. Once the body has the right number of objects the page has settled,
    // so the checks after it compare at once.
    QTRY_COMPARE(findAll(view, shown).size(), count);
    if (!text.isEmpty())
        QCOMPARE(findVisible(view, shown)->property("text").toString(), text);
    // The header stands in every state; a catalogue notice has no message line.
    QVERIFY(findVisible(view, QStringLiteral("title")));
    QVERIFY(!findVisible(view, QStringLiteral("title"))->property("text").toString().isEmpty());
    // The history and playlists pages are left out because their empty states do carry a message,
    // and so are the signed-in pages. What remains are the catalogue and news notices, which have
    // a title only.
    if (shown == QLatin1String("emptyTitle") && !signedIn && page != "MacHistoryView" && page != "MacPlaylistsView")
        QVERIFY(!findVisible(view, QStringLiteral("emptyMessage")));
    // Nothing else competes with the body.
    if (shown != QLatin1String("placeholderTile") && shown != QLatin1String("placeholderCell")) {
        // A body that has arrived must have replaced its placeholders. For the loading rows the
        // placeholders are the body, so the check is skipped there.
        QCOMPARE(findAll(view, QStringLiteral("placeholderTile")).size(), 0);
        QCOMPARE(findAll(view, QStringLiteral("placeholderCell")).size(), 0);
    }
    // The sign-in card may be visible only in the rows that look for its title; for signed-in rows
    // this shows that the card has given way.
    if (!shown.startsWith(QLatin1String("signIn")))
        QVERIFY(!findVisible(view, QStringLiteral("signInCard")));
}

// The states are chosen for having different controls: cards, a retry button, a sign-in button or
// nothing but the frame. Only the following page names a control that the walk has to report,
// "Following".
void BrowseViewsTest::everyPageByKeyboard_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("shown"); // the object that shows once the page has loaded
    QTest::addColumn<QStringList>("names"); // controls the round must include

    QTest::newRow("releases") << QByteArray("MacReleasesView") << "filled" << false << "macSongCard" << QStringList();
    QTest::newRow("artists") << QByteArray("MacArtistsDirectoryView") << "filled" << false << "macArtistGridCard"
                             << QStringList();
    QTest::newRow("artists, failed") << QByteArray("MacArtistsDirectoryView") << "failed" << false << "tryAgainButton"
                                     << QStringList();
    QTest::newRow("news") << QByteArray("MacNewsView") << "filled" << false << "macNewsArticleFullCard" << QStringList();
    QTest::newRow("history") << QByteArray("MacHistoryView") << "history" << false << "macHistorySongRow" << QStringList();
    QTest::newRow("playlists") << QByteArray("MacPlaylistsView") << "" << true << "emptyTitle" << QStringList();
    QTest::newRow("likes, signed out") << QByteArray("MacLikesView") << "" << false << "signInTitle" << QStringList();
    QTest::newRow("likes") << QByteArray("MacLikesView") << "filled" << true << "likesView" << QStringList();
    QTest::newRow("following, signed out") << QByteArray("MacFollowingView") << "" << false << "signInTitle"
                                           << QStringList();
    QTest::newRow("following") << QByteArray("MacFollowingView") << "filled" << true << "artist:f1"
                               << QStringList{QStringLiteral("Following")};
}

// Tab from the window's start goes round the page once as a user presses it: every control is
// reached, in view, with a name.
void BrowseViewsTest::everyPageByKeyboard()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, scenario);
    QFETCH(bool, signedIn);
    QFETCH(QString, shown);
    QFETCH(QStringList, names);

    prepare(scenario);
    QQuickItem *view = showBrowsePage(page, signedIn);
    QVERIFY(view);
    QTRY_VERIFY(findVisible(view, shown));
    // The walk does the checking itself and returns the names it came across, which are used here
    // only to look for the ones the row asks for.
    const QStringList reached = walkReachingEveryControl(m_harness->window(), view);
    // A failed check inside a helper leaves the helper but not the test that called it. Without
    // this return the test would go on with an incomplete list and report a second, misleading
    // failure.
    if (QTest::currentTestFailed())
        return;
    for (const QString &name : std::as_const(names))
        QVERIFY2(reached.contains(name), qPrintable(reached.join(QStringLiteral(", "))));
}

// Makes two rows for each page, one unscrolled and one with a stop hidden to 0.6 of its height by
// the page's top. All use the "long" scenario, as a page that fits its window could not be
// scrolled.
void BrowseViewsTest::everyStopTellsTheBoxItDraws_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("shown"); // the object that shows once the page has loaded
    QTest::addColumn<qreal>("cut");     // how much of a stop the page's top hides; none at 0

    const QList<std::tuple<const char *, QByteArray, bool, QString>> pages{
        {"releases", "MacReleasesView", false, "macSongCard"},
        {"artists", "MacArtistsDirectoryView", false, "macArtistGridCard"},
        {"news", "MacNewsView", false, "macNewsArticleFullCard"},
        {"history", "MacHistoryView", false, "macHistorySongRow"},
        {"likes", "MacLikesView", true, "likesView"},
        {"following", "MacFollowingView", true, "artist:f1"},
    };
    for (const auto &[name, page, signedIn, shown] : pages) {
        // addRow() takes a printf format, so the page's name is put in as an argument and both
        // rows of a page can be told apart in the results.
        QTest::addRow("%s, at the top", name) << page << "long" << signedIn << shown << 0.0;
        QTest::addRow("%s, a stop cut by the top", name) << page << "long" << signedIn << shown << 0.6;
    }
}

// Every stop of each scrolling page tells assistive tools (and a magnifier that follows them) the
// part of it that shows, focused or not, in a short window: at the top, where the window's foot
// cuts cards and rows, and scrolled so that the page's top cuts one.
void BrowseViewsTest::everyStopTellsTheBoxItDraws()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, scenario);
    QFETCH(bool, signedIn);
    QFETCH(QString, shown);
    QFETCH(qreal, cut);

    // Qt builds its accessible interfaces only when an assistive tool asks for them. Turning them
    // on by hand, before the page exists, makes the page behave as it does with such a tool
    // running.
    QAccessible::setActive(true);
    prepare(scenario);
    // At a height of 430 the window's foot cuts through cards and rows even before any scrolling,
    // so the unscrolled rows test partly hidden stops too.
    QQuickItem *view = showBrowsePage(page, signedIn, {1000, 430});
    QVERIFY(view);
    QTRY_VERIFY(findVisible(view, shown));
    QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
    // The helper returns an explanation when it could not cut a stop, and an empty string when it
    // did. Failing on it keeps a page that did not scroll from passing as if it had.
    if (cut > 0) {
        const QString uncut = cutAStopPartlyOut(view, cut);
        QVERIFY2(uncut.isEmpty(), qPrintable(uncut));
    }
    // Once the page has built what the scroll brought into view.
    QTRY_VERIFY2(boxesUnlikeDrawn(view).isEmpty(), qPrintable(boxesUnlikeDrawn(view).join(QStringLiteral("; "))));
}

// The column widths are wider than one card's maximum but leave no room for a second column, so
// the card has to stop growing at its maximum and leave space at its sides.
void BrowseViewsTest::oneColumnStretchesToItsMaximum_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<qreal>("cellWidth");

    QTest::newRow("releases") << QByteArray("MacReleasesView") << "songGrid" << 250 << 220.0;
    QTest::newRow("artists") << QByteArray("MacArtistsDirectoryView") << "artistGrid" << 190 << 180.0;
    QTest::newRow("news") << QByteArray("MacNewsView") << "articleGrid" << 500 << 380.0;
}

void BrowseViewsTest::oneColumnStretchesToItsMaximum()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, grid);
    QFETCH(int, columnWidth);
    QFETCH(qreal, cellWidth);
    prepare(QStringLiteral("filled"));
    // The page column is 72 narrower than the window, so the window is made that much wider: a
    // column of 250 needs a window of 322.
    QQuickItem *view = showBrowsePage(page, false, {columnWidth + 72, 700});
    QVERIFY(view);
    QQuickItem *cards = nullptr;
    // The assignment inside the check is tried again until the grid exists, so the pointer is set
    // as soon as the check passes.
    QTRY_VERIFY((cards = findVisible(view, grid)));
    QCOMPARE(cards->property("columns").toInt(), 1);
    QCOMPARE(cards->property("cellWidth").toReal(), cellWidth);
    // The single column stands in the middle of the page column.
    QQuickItem *cell = findItem(cards, QStringLiteral("cells"));
    // What is left over is shared equally: for releases (250 - 220) / 2 = 15, for artists (190 -
    // 180) / 2 = 5 and for news (500 - 380) / 2 = 60.
    QCOMPARE(cell->x(), (columnWidth - cellWidth) / 2);
}

void BrowseViewsTest::cardsOfARowLineUp_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("card");

    QTest::newRow("releases") << QByteArray("MacReleasesView") << "macSongCard";
    QTest::newRow("artists") << QByteArray("MacArtistsDirectoryView") << "macArtistGridCard";
    QTest::newRow("news") << QByteArray("MacNewsView") << "macNewsArticleFullCard";
}

// The cards side by side in a grid start and end together, whatever their texts' lengths: here an
// article without an excerpt, one whose title takes two lines and one with one line.
void BrowseViewsTest::cardsOfARowLineUp()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, card);
    // The answers are set by hand instead of through prepare(), because one article has to be
    // changed before the load starts. The first article already has no excerpt, so with the long
    // title the three cards differ in both texts.
    QList<NewsArticle> news = articles(3);
    news[1].title = QStringLiteral("A title long enough to take two lines of the card at the width the grid gives it");
    m_catalog->home.answer(catalogue(12, 4));
    m_news->articles.answer(news);
    startLoads();
    QQuickItem *view = showBrowsePage(page, false, {1000, 900});
    QVERIFY(view);
    // Three cards are the least that hold all the article cases. The list is fetched again after
    // the wait, when it is known to be long enough for the indexes used below.
    QTRY_VERIFY(findAll(view, card).size() >= 3);
    const QList<QQuickItem *> cards = findAll(view, card);
    if (page == "MacNewsView") {
        // Makes sure the case under test really exists: if the card were wide enough for the long
        // title on one line, the cards would line up without proving anything. The wait allows for
        // the text being laid out again at its final width.
        QTRY_COMPARE(findItem(cards.at(1), QStringLiteral("title"))->property("lineCount").toInt(), 2);
        QCOMPARE(findItem(cards.at(2), QStringLiteral("title"))->property("lineCount").toInt(), 1);
    }
    // The result describes the first cards found out of line and is empty when they all agree, so
    // it can serve as the failure message too.
    const QString fault = rowsOfCardsMisaligned(cards);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Besides the objects to look for, a row says how to read a card's id: from the "id" of its "song"
// or "artist" property, with the letter that catalogue() puts before the number.
void BrowseViewsTest::gridBuildsOnlyTheCardsInView_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("record"); // the card's property that holds its value
    QTest::addColumn<QString>("idPrefix");

    QTest::newRow("releases") << QByteArray("MacReleasesView") << "songGrid" << "macSongCard" << "song" << "n";
    QTest::newRow("artists") << QByteArray("MacArtistsDirectoryView") << "artistGrid" << "macArtistGridCard" << "artist"
                             << "a";
}

// Scrolls through 200 cards at the top, the middle and the bottom. At each place the cards in view
// must exist in the right cell, while the total stays near a screenful. Then it tabs through the
// grid to show that keyboard focus also brings unbuilt cards into being.
void BrowseViewsTest::gridBuildsOnlyTheCardsInView()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, grid);
    QFETCH(QString, card);
    QFETCH(QString, record);
    QFETCH(QString, idPrefix);
    m_catalog->home.answer(catalogue(200, 200));
    startLoads();
    const QSize size{1180, 720};
    QQuickItem *view = showBrowsePage(page, false, size);
    QVERIFY(view);
    QQuickItem *cards = nullptr;
    QTRY_VERIFY((cards = findVisible(view, grid)));
    QTRY_COMPARE(cards->property("count").toInt(), 200);
    auto *scroller = qobject_cast<QQuickItem *>(view->findChild<QObject *>(QStringLiteral("browseScroller")));
    QVERIFY(scroller);
    auto *content = scroller->property("contentItem").value<QQuickItem *>();

    // Finds the cards that exist at this moment, keyed by id. It is called anew for each check,
    // because scrolling builds and destroys cards and an older result could hold pointers to
    // destroyed ones.
    const auto built = [&] {
        QHash<QString, QQuickItem *> byID;
        for (QQuickItem *item : findAll(view, card))
            byID.insert(item->property(record.toUtf8()).toMap().value("id").toString(), item);
        return byID;
    };
    // The rows are as high as the cards built; the grid is as high as its 200 cards.
    QQuickItem *cells = findItem(cards, QStringLiteral("cells"))->property("contentItem").value<QQuickItem *>();
    QTRY_VERIFY(!cells->childItems().isEmpty());
    // The row height is measured from built cards, so it is settled only after the first one
    // exists. All positions below are derived from it, which is why the test waits here before
    // reading it.
    QTRY_COMPARE(cards->property("rowHeight").toReal(), cells->childItems().first()->height());
    const int columns = cards->property("columns").toInt();
    const qreal spacing = cards->property("spacing").toReal();
    // Division rounded up, so a last row that is not full still counts: 6 columns give (200 + 5) /
    // 6 = 34 rows, and 5 columns give exactly 40.
    const int rows = (200 + columns - 1) / columns;
    const qreal pitch = cards->property("rowHeight").toReal() + spacing;
    // There is no spacing after the last row. Three rows of 100 with a spacing of 20 would be 3 *
    // 120 - 20 = 340 high.
    QCOMPARE(cards->height(), rows * pitch - spacing);
    QVERIFY(scroller->property("contentHeight").toReal() > cards->height());

    // The furthest the page can scroll: at this contentY the end of the content meets the lower
    // edge of the scroller.
    const qreal bottom = scroller->property("contentHeight").toReal() - scroller->height();
    for (const qreal contentY : {0.0, bottom / 2, bottom}) {
        scroller->setProperty("contentY", contentY);
        // Measured within the scrolled content and not the window, so it is the height of what
        // stands above the grid and stays the same while contentY changes.
        const qreal top = cards->mapToItem(content, QPointF(0, 0)).y();
        // Near the top of the page the grid begins below contentY and the difference is negative,
        // so the row is held at 0. With a grid top of 150 and a pitch of 300, contentY 0 gives row
        // 0 here and int(570 / 300) = 1 as the last row.
        const int firstRow = std::max(0, int((contentY - top) / pitch));
        const int lastRow = std::min(rows - 1, int((contentY + size.height() - top) / pitch));
        const qreal leading = findItem(cards, QStringLiteral("cells"))->x();
        // Every card in view is built, in its cell, and not many more: a screenful and the view's
        // margin above and below.
        const auto inView = [&] {
            // Fetched again on each attempt, as the check is repeated until the grid has caught up
            // with the scroll.
            const QHash<QString, QQuickItem *> now = built();
            for (int row = firstRow; row <= lastRow; ++row) {
                // The second condition ends a last row that is not full; without it the test would
                // look for cards past number 200.
                for (int column = 0; column < columns && row * columns + column < 200; ++column) {
                    // Cards are numbered from left to right and then down, starting at 1. In a
                    // grid of 5 columns, row 2 and column 3 is card 2 * 5 + 3 + 1 = 14.
                    QQuickItem *item = now.value(idPrefix + QString::number(row * columns + column + 1));
                    if (!item)
                        return false;
                    // The grid's cell that holds the card.
                    while (item->parentItem() && item->parentItem() != cells)
                        item = item->parentItem();
                    // The cell's position is compared and not the card's, since a card may stand
                    // anywhere within its cell. One pixel of difference is allowed for rounding.
                    const QPointF at = item->mapToItem(cards, QPointF(0, 0));
                    const qreal x = leading + column * (cards->property("cellWidth").toReal() + spacing);
                    if (std::abs(at.y() - row * pitch) > 1 || std::abs(at.x() - x) > 1)
                        return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2(inView(), qPrintable(QStringLiteral("at %1").arg(contentY)));
        // With a pitch of 300 the view and its margins cover int(1360 / 300) = 4 whole rows. The 3
        // added rows leave room for the dropped fraction and for rows cut at either end, so 5
        // columns may have 35 of the 200 cards built.
        const int budget = columns * (int((size.height() + 2 * 320) / pitch) + 3);
        QVERIFY2(built().size() <= budget, qPrintable(QStringLiteral("%1 cards built at %2, more than %3")
                                                        .arg(built().size()).arg(contentY).arg(budget)));
        // Away from the top the first card has to be gone, which shows that cards are given up
        // again and do not just pile up within the budget.
        if (contentY > 0)
            QVERIFY(!built().contains(idPrefix + QStringLiteral("1")));
    }
    QVERIFY(built().contains(idPrefix + QStringLiteral("200")));

    // Tab walks on past the cards built at first: the focused card is scrolled into view, which
    // builds the next ones.
    scroller->setProperty("contentY", 0.0);
    // Waits until the first card is back and the last one gone, so that the count taken next holds
    // only the cards of the top and none left from the bottom.
    QTRY_VERIFY(built().contains(idPrefix + QStringLiteral("1")) && !built().contains(idPrefix + QStringLiteral("200")));
    const int builtAtTop = int(built().size());
    // The card the focused control belongs to, or wraps (the artists' link holds its card).
    const auto focusedCard = [&]() -> QQuickItem * {
        // Looks upwards from the focused item first, for a control inside a card, and then
        // downwards, for a control that holds one. The result is null while focus is on something
        // outside the cards, such as a control in the page's header.
        QQuickItem *focused = m_harness->window().activeFocusItem();
        for (QQuickItem *item = focused; item; item = item->parentItem()) {
            if (item->objectName() == card)
                return item;
        }
        return focused ? findVisible(focused, card) : nullptr;
    };
    // The item has to lie wholly between the scroller's edges; one that is partly cut does not
    // count as scrolled into view.
    const auto shown = [&](QQuickItem *item) {
        const QRectF area = item->mapRectToItem(scroller, item->boundingRect());
        return area.top() >= 0 && area.bottom() <= scroller->height();
    };
    int reached = 0;
    // The goal is a card numbered beyond twice the count built at the top, which cannot be reached
    // unless the grid builds more on the way: with 20 cards built, card 41. A card can have
    // several stops, so six presses are allowed for each; the limit also ends the loop if focus
    // gets stuck.
    for (int press = 0; press < 6 * builtAtTop && reached <= 2 * builtAtTop; ++press) {
        QTest::keyClick(&m_harness->window(), Qt::Key_Tab);
        QQuickItem *focused = focusedCard();
        if (!focused)
            continue;
        // Tests the focused control, not its card, as it is the control that the user has to see.
        // The wait leaves time for the scroll that follows the key press.
        QTRY_VERIFY2(shown(m_harness->window().activeFocusItem()), qPrintable(QStringLiteral("card %1 out of view")
                                                  .arg(focused->property(record.toUtf8()).toMap().value("id").toString())));
        // Cuts the letter off the id to get the card's number, "n37" giving 37. Keeping the
        // maximum means that focus going back to an earlier card does not undo the progress.
        reached = std::max(reached, focused->property(record.toUtf8()).toMap().value("id").toString().mid(idPrefix.size()).toInt());
    }
    QVERIFY2(reached > 2 * builtAtTop, qPrintable(QStringLiteral("Tab reached card %1 of %2 built at first").arg(reached).arg(builtAtTop)));
}

// Goes through the same steps on both pages that need signing in. Each opens its sheet twice,
// first with the mouse and then from the keyboard, so the second round also shows that closing
// left the sheet fit to open again.
void BrowseViewsTest::signInSheetOpensClosesAndOpensAgain()
{
    for (const QByteArray &page : {QByteArray("MacLikesView"), QByteArray("MacFollowingView")}) {
        QQuickItem *view = showBrowsePage(page);
        QVERIFY(view);
        auto *sheet = view->findChild<QObject *>(QStringLiteral("signInSheet"));
        QVERIFY(sheet);
        for (int round = 0; round < 2; ++round) {
            // The button is looked up in each round, after the sheet has closed, so it must be
            // visible on the page again before it is used.
            QQuickItem *button = findVisible(view, QStringLiteral("signInButton"));
            QVERIFY(button);
            if (round == 0) {
                QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(button));
            } else {
                button->forceActiveFocus();
                QTest::keyClick(&m_harness->window(), Qt::Key_Return);
            }
            // Opening and closing take their time and are waited for; the page's isAuthPresented
            // has to agree as soon as they are done, or the page could not open the sheet a second
            // time.
            QTRY_VERIFY(sheet->property("opened").toBool());
            QVERIFY(view->property("isAuthPresented").toBool());
            QVERIFY(sheet->property("width").toReal() >= 480);
            QVERIFY(sheet->property("height").toReal() >= 560);
            // The sheet's contents are looked for only once it is open, and waited for, as they
            // need not exist while it is closed.
            QTRY_VERIFY(sheet->findChild<QQuickItem *>(QStringLiteral("title")));
            QCOMPARE(sheet->findChild<QQuickItem *>(QStringLiteral("title"))->property("text").toString(),
                     QStringLiteral("Sign In"));
            QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
            QTRY_VERIFY(!sheet->property("visible").toBool());
            QVERIFY(!view->property("isAuthPresented").toBool());
            // Opened from the keyboard, the sheet gives the focus back to its button.
            if (round == 1)
                QCOMPARE(m_harness->window().activeFocusItem(), button);
        }
        // Signing in behind the sheet turns the card into the page's body.
        view->setProperty("isSignedIn", true);
        QTRY_VERIFY(!findVisible(view, QStringLiteral("signInCard")));
        // The profile has no likes and no followed artists here, so the body that takes the card's
        // place is the empty notice.
        QTRY_VERIFY(findVisible(view, QStringLiteral("emptyTitle")));
        // Signing out brings the card back within the same call, so this check does not wait.
        view->setProperty("isSignedIn", false);
        QVERIFY(findVisible(view, QStringLiteral("signInCard")));
    }
}

// Plays from the history and follows the list as the player changes its order: the songs must
// move, the numbers must stay in place, and the row items must be the same ones as before.
void BrowseViewsTest::historyRenumbersAndPlays()
{
    prepare(QStringLiteral("history"));
    QQuickItem *view = showBrowsePage("MacHistoryView");
    QVERIFY(view);
    // Joins each row's song id and the number it draws, in list order, so that one comparison
    // covers both the order and the numbering: "h3:1" is song h3 shown as number 1.
    const auto ranks = [&] {
        QStringList shown;
        for (QQuickItem *row : findAll(view, QStringLiteral("macHistorySongRow")))
            shown.append(row->property("song").toMap().value("id").toString() + ":"
                         + findItem(row, QStringLiteral("rank"))->property("text").toString());
        return shown;
    };
    QTRY_COMPARE(ranks(), (QStringList{"h1:1", "h2:2", "h3:3"}));
    // Guarded pointers turn null when their row is destroyed. A row that was made again therefore
    // fails the comparison below, where a plain pointer could match a new row built at the same
    // address.
    QList<QPointer<QQuickItem>> before;
    for (QQuickItem *row : findAll(view, QStringLiteral("macHistorySongRow")))
        before.append(row);
    QQuickItem *third = before.at(2);
    QCOMPARE(findItem(third, QStringLiteral("artistName"))->property("text").toString(), QStringLiteral("Unknown Artist"));
    QCOMPARE(findItem(third, QStringLiteral("rank"))->property("horizontalAlignment").toInt(), int(Qt::AlignRight));

    // A click on the third row's title plays it alone; the player moves it to the top.
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(third, QStringLiteral("title"))));
    PlayerController &player = m_rig->controller();
    QTRY_VERIFY(!player.queue().isEmpty());
    QCOMPARE(player.queue().first().song.id, QStringLiteral("h3"));
    // A song played from the history counts as coming from the catalogue and not from a
    // recommendation, so its entry has no recommendation id.
    QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
    QVERIFY(!player.queue().first().recommendationID);
    QTRY_COMPARE(ranks(), (QStringList{"h3:1", "h1:2", "h2:3"}));
    // The rows moved with their songs; none was made again.
    const QList<QQuickItem *> moved = findAll(view, QStringLiteral("macHistorySongRow"));
    // The old third row now comes first, followed by the old first and second. Keeping the items
    // is what lets the list move rows instead of rebuilding them.
    QCOMPARE(moved, (QList<QQuickItem *>{before.at(2), before.at(0), before.at(1)}));

    // The playing song's row plays it again as a new entry.
    const QUuid first = player.queue().first().id;
    // The song id is h3 before and after this click, so only the queue entry's own id can show
    // that it was played anew. The click lands on the number this time, which is as much part of
    // the row's target as the title.
    QQuickItem *top = findAll(view, QStringLiteral("macHistorySongRow")).first();
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(top, QStringLiteral("rank"))));
    QTRY_VERIFY(player.queue().first().id != first);
    QCOMPARE(player.queue().first().song.id, QStringLiteral("h3"));
}

// Each row names a spot on the first card and the one effect a click there may have. On a song
// card only the circle plays, while a history row plays from its cover too, and news and artist
// cards respond on their picture and on their text.
void BrowseViewsTest::clickTargets_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("effect"); // "play", "none", "sheet", "push"

    QTest::newRow("song card: play circle") << QByteArray("MacReleasesView") << "macSongCard" << "playButton" << "play";
    QTest::newRow("song card: cover") << QByteArray("MacReleasesView") << "macSongCard" << "cover" << "none";
    QTest::newRow("song card: title") << QByteArray("MacReleasesView") << "macSongCard" << "title" << "none";
    QTest::newRow("history row: cover") << QByteArray("MacHistoryView") << "macHistorySongRow" << "cover" << "play";
    QTest::newRow("history row: play symbol") << QByteArray("MacHistoryView") << "macHistorySongRow" << "playSymbol"
                                              << "play";
    QTest::newRow("news card: picture") << QByteArray("MacNewsView") << "macNewsArticleFullCard" << "picture" << "sheet";
    QTest::newRow("news card: time") << QByteArray("MacNewsView") << "macNewsArticleFullCard" << "publishedText"
                                     << "sheet";
    QTest::newRow("artist card: name") << QByteArray("MacArtistsDirectoryView") << "macArtistGridCard" << "name"
                                       << "push";
    QTest::newRow("artist card: avatar") << QByteArray("MacArtistsDirectoryView") << "macArtistGridCard" << "avatar"
                                         << "push";
}

// Checks the expected effect and also that the other effects did not happen, so a click that both
// plays and navigates fails.
void BrowseViewsTest::clickTargets()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, card);
    QFETCH(QString, target);
    QFETCH(QString, effect);
    prepare(QStringLiteral("filled"));
    // Added on top of the first call: it only stores the history, so one set-up serves the
    // catalogue pages and the history page alike.
    prepare(QStringLiteral("history"));
    QQuickItem *view = showBrowsePage(page);
    QVERIFY(view);
    QQuickItem *first = nullptr;
    QTRY_VERIFY((first = findVisible(view, card)));
    QQuickItem *item = findItem(first, target);
    QVERIFY(item);
    // The pointer moves there before it clicks, as a real one does, so the card is hovered by then
    // and its play circle is showing.
    QTest::mouseMove(&m_harness->window(), centreOf(item));
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(item));
    // Most of the checks below are that something did not happen, and those would pass at once.
    // The short wait gives an unwanted effect the time to appear.
    QTest::qWait(20);

    PlayerController &player = m_rig->controller();
    // Only the news page has this sheet; on the other pages the pointer is null and the check that
    // it stayed closed is left out.
    auto *sheet = view->findChild<QObject *>(QStringLiteral("articleSheet"));
    if (effect == QLatin1String("play")) {
        // The clicked song first; the Auto Mix may add more behind it.
        QTRY_VERIFY(!player.queue().isEmpty());
        // The expected id is read from the card, as it depends on the page: "n1" for the releases
        // and "h1" for the history.
        QCOMPARE(player.queue().first().song.id, first->property("song").toMap().value("id").toString());
        QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
        QVERIFY(!player.queue().first().recommendationID);
    } else {
        QCOMPARE(player.queue().size(), 0);
    }
    if (effect == QLatin1String("sheet")) {
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(view->property("selectedArticle").toMap().value("id").toString(), QStringLiteral("a1"));
    } else if (sheet) {
        QVERIFY(!sheet->property("visible").toBool());
    }
    if (effect == QLatin1String("push")) {
        QTRY_COMPARE(pushed().size(), 1);
        // The page is pushed with the artist's slug and not the id: the first artist has the id
        // "a1" but the slug "artist-1".
        QCOMPARE(pushed().first().toMap(), (QVariantMap{{"kind", "artist"}, {"value", "artist-1"}}));
    } else {
        QCOMPARE(pushed().size(), 0);
    }
}

// The value in the last column is the one reached at the end of the hover. The value at rest is
// not listed, because the test reads it from the item before the pointer arrives.
void BrowseViewsTest::hoverFadesAndSprings_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("part"); // what moves; empty for the card itself
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<qreal>("hovered");

    QTest::newRow("song card: the play circle fades") << QByteArray("MacReleasesView") << "macSongCard" << "playButton"
                                                      << QByteArray("opacity") << 1.0;
    QTest::newRow("news card: springs larger") << QByteArray("MacNewsView") << "macNewsArticleFullCard" << ""
                                               << QByteArray("scale") << 1.02;
    QTest::newRow("artist card: springs larger") << QByteArray("MacArtistsDirectoryView") << "macArtistGridCard" << ""
                                                 << QByteArray("scale") << 1.04;
}

// Follows one property into the hover and back out. Each way it must stay put while no time
// passes, lie strictly between the two ends after one frame, and arrive at the end; a property
// that jumped would fail the first two.
void BrowseViewsTest::hoverFadesAndSprings()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, card);
    QFETCH(QString, part);
    QFETCH(QByteArray, property);
    QFETCH(qreal, hovered);
    prepare(QStringLiteral("filled"));
    QQuickItem *view = showBrowsePage(page);
    QVERIFY(view);
    QQuickItem *first = nullptr;
    QTRY_VERIFY((first = findVisible(view, card)));
    QQuickItem *moving = part.isEmpty() ? first : findItem(first, part);
    QVERIFY(moving);
    // Read before the pointer moves onto the card, and used as the start of the way in and the
    // goal of the way out.
    const qreal rest = moving->property(property).toReal();
    // The song card fades for a set time and the others move on a spring, so the two kinds need
    // different times and different tolerances. Only the song card has a tint to look at.
    const bool fades = property == "opacity";
    QQuickItem *tint = fades ? findItem(first, QStringLiteral("hoverTint")) : nullptr;

    // From here the animations move only as the test steps their time.
    SteppedAnimationDriver time;
    // Installed once the card is on the page, so loading runs at normal speed and only the hover
    // depends on stepped time.
    time.install();
    const auto after = [&](int milliseconds) {
        time.step(milliseconds);
        return moving->property(property).toReal();
    };

    QTest::mouseMove(&m_harness->window(), centreOf(first));
    QTRY_VERIFY(first->property("isHovered").toBool());
    QCoreApplication::processEvents();
    // The hover has begun but no time has been stepped, so the value may not have moved yet. If
    // the change were not animated, it would already be at its end here.
    QCOMPARE(moving->property(property).toReal(), rest);
    if (fades) {
        // The tint switches at once; the circle eases in over 0.15 s, half way at half the time.
        QVERIFY(tint->property("color").value<QColor>().alphaF() > 0);
        QObject *fade = nullptr;
        for (QObject *child : moving->findChildren<QObject *>()) {
            // Qt may add a suffix to the class name of a type made in QML, so only the beginning
            // of the name is compared.
            if (QByteArray(child->metaObject()->className()).startsWith("QQuickNumberAnimation"))
                fade = child;
        }
        QVERIFY(fade);
        QCOMPARE(fade->property("duration").toInt(), 150);
        QCOMPARE(fade->property("easing").value<QEasingCurve>().type(), QEasingCurve::InOutQuad);
        // With this curve 16 of 150 ms cover 2 * (16 / 150)^2, about 0.023 of the way, which is
        // small but clearly apart from the start.
        const qreal early = after(16);
        QVERIFY2(early > rest && early < hovered, qPrintable(QString::number(early)));
        // The frame before took 16 ms, so 134 more complete the 150 exactly. The animation has
        // ended by then and sets its final value, so no tolerance is needed.
        QCOMPARE(after(134), hovered);
    } else {
        // A spring: under way after one frame, settled on the hovered size.
        const qreal early = after(16);
        QVERIFY2(early > rest && early < hovered, qPrintable(QString::number(early)));
        // A spring has no set duration and comes to rest near its goal, so it gets ten times as
        // long and is compared with a small tolerance.
        QVERIFY(std::abs(after(1500) - hovered) < 1e-3);
    }

    // A point in the window's corner, away from every card, so the pointer leaves the card without
    // entering another.
    QTest::mouseMove(&m_harness->window(), QPoint(2, 2));
    QTRY_VERIFY(!first->property("isHovered").toBool());
    QCoreApplication::processEvents();
    // Nothing jumps back either.
    QVERIFY(std::abs(moving->property(property).toReal() - hovered) < 1e-3);
    if (fades) {
        // The tint goes as it came, in one step and before any time has passed, while the circle
        // still has its full opacity.
        QCOMPARE(tint->property("color").value<QColor>().alphaF(), 0.0);
        const qreal early = after(16);
        QVERIFY2(early > rest && early < hovered, qPrintable(QString::number(early)));
        QCOMPARE(after(134), rest);
    } else {
        QVERIFY(std::abs(after(1500) - rest) < 1e-3);
    }
}

// Filters the articles with a chip, opens one from the keyboard and closes it again, twice, and
// makes sure that the choice of chip outlasts the sheet. It needs 12 articles so that each
// category holds several.
void BrowseViewsTest::newsChipsAndSheet()
{
    m_news->articles.answer(articles(12));
    // The open page reads its article again; the server answers with the same one.
    m_news->article.answer(articles(12).at(2));
    startLoads();
    // A narrow page: the chip row is wider than it and scrolls.
    QQuickItem *view = showBrowsePage("MacNewsView", false, {300, 700});
    QVERIFY(view);
    // The grid builds only what is in view: count what it holds.
    QQuickItem *grid = nullptr;
    QTRY_VERIFY((grid = findVisible(view, QStringLiteral("articleGrid"))));
    QTRY_COMPARE(grid->property("count").toInt(), 12);
    QQuickItem *row = findVisible(view, QStringLiteral("categoryRow"));
    QVERIFY(row);
    // Makes sure that the row really is too wide for the page; otherwise the scroll that follows
    // would have nothing to prove.
    QVERIFY(row->property("contentWidth").toReal() > row->width());
    QCOMPARE(findAll(view, QStringLiteral("chip:0")).first()->property("text").toString(), QStringLiteral("All"));

    // The last chip, reached from the keyboard, scrolls into view and filters.
    QQuickItem *last = findAll(view, QStringLiteral("chip:3")).first();
    QCOMPARE(last->property("text").toString(), QStringLiteral("Releases"));
    // Only the focus moves here, with no key pressed yet, so the scroll that is waited for next is
    // caused by focus alone.
    last->forceActiveFocus();
    QTRY_VERIFY(row->property("contentX").toReal() > 0);
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    // Every third of the 12 articles is a release, which leaves 4. The first of them is article 3,
    // the one given above as the answer for a single article.
    QTRY_COMPARE(grid->property("count").toInt(), 4);
    QVERIFY(last->property("isSelected").toBool());

    // A card opens its sheet with the article's title; closing keeps the chip.
    QQuickItem *card = findAll(view, QStringLiteral("macNewsArticleFullCard")).first();
    // The card writes the category in capitals, while the chip and the model keep "Releases" as it
    // came.
    QCOMPARE(findItem(card, QStringLiteral("category"))->property("text").toString(), QStringLiteral("RELEASES"));
    QCOMPARE(findItem(card, QStringLiteral("publishedText"))->property("text").toString(), QStringLiteral("recently"));
    auto *sheet = view->findChild<QObject *>(QStringLiteral("articleSheet"));
    // The same card is used in both rounds, so it has to survive the sheet's opening and closing.
    // Escape must also clear the selected article, or choosing the same one again would be no
    // change.
    for (int round = 0; round < 2; ++round) {
        card->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_COMPARE(sheet->findChild<QQuickItem *>(QStringLiteral("sheetTitle"))->property("text").toString(),
                     QStringLiteral("Article 3"));
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(view->property("selectedArticle").isNull());
    }
    // Read from the model and not from the chip: after two visits to the sheet the filter itself
    // is still set.
    QCOMPARE(view->property("model").value<QObject *>()->property("selectedCategory").toString(),
             QStringLiteral("Releases"));
}

// One state for each page, mostly with content. The likes and playlists pages are drawn signed
// out, so the sign-in card and the playlists notice are drawn as well.
void BrowseViewsTest::pagesAreDrawn_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("signedIn");

    QTest::newRow("releases") << QByteArray("MacReleasesView") << "filled" << false;
    QTest::newRow("news") << QByteArray("MacNewsView") << "filled" << false;
    QTest::newRow("artists") << QByteArray("MacArtistsDirectoryView") << "filled" << false;
    QTest::newRow("likes") << QByteArray("MacLikesView") << "" << false;
    QTest::newRow("following") << QByteArray("MacFollowingView") << "filled" << true;
    QTest::newRow("playlists") << QByteArray("MacPlaylistsView") << "" << false;
    QTest::newRow("history") << QByteArray("MacHistoryView") << "history" << false;
}

// Looks at the pixels and not at the items, so it also notices a page whose items all exist but
// are not painted.
void BrowseViewsTest::pagesAreDrawn()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, scenario);
    QFETCH(bool, signedIn);
    prepare(scenario);
    QQuickItem *view = showBrowsePage(page, signedIn);
    QVERIFY(view);
    // There is no single object to wait for across these pages, so a short fixed wait lets the
    // loads end and the page be laid out before the picture is taken.
    QTest::qWait(50);
    const QImage picture = m_harness->window().grabWindow();
    // The background covers the whole window, and the page draws well beyond its header.
    QCOMPARE(picture.pixelColor(picture.width() - 5, picture.height() - 5), QColor(22, 21, 26));
    // Pixels that differ from the background stand for content. The window has 1180 * 720 = 849600
    // of them, so 4000 is under half a percent: a low bar that does not depend on fonts.
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 4000, "the page is blank");
}

// Supplies main(), which runs the private slots as tests, each with the rows of the slot that has
// the same name and "_data" at its end. The class is declared in a source file, so its generated
// moc code has to be included after it.
QTEST_MAIN(BrowseViewsTest)
#include "tst_browseviews.moc"
#include "PagesQmlModules.h"

#include "../catalog/FakeRepositories.h"
#include "CatalogError.h"
#include "HeldThreadPool.h"
#include "ImageCache.h"
#include "LibraryController.h"
#include "BillboardPicture.h"
#include "MacHomeViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "NewsQmlModules.h"
#include "PageViewFixture.h"
#include "PlaybackRig.h"
#include "KeyboardWalk.h"
#include "QmlHarness.h"
#include "ScriptedLibraryRepository.h"
#include "SongCardListModel.h"
#include "SongMenuFixtures.h"
#include "LoopbackOnlyHTTPClient.h"
#include "VisibleItems.h"

#include <QAccessible>
#include <QQuickItem>
#include <algorithm>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using State = MacHomeViewModel::SectionState;

namespace {

Song song(const QString &id, std::optional<ArtistSummary> artist = ArtistSummary{"a1", "Kaze", "kaze"},
          qint64 plays = 4000, qint64 views = 3000)
{
    return Song{.id = id, .slug = id + "-slug", .title = "Song " + id, .artist = std::move(artist),
                .playCount = plays, .viewCount = views};
}

HomeCatalog catalogue()
{
    HomeCatalog home;
    for (int i = 1; i <= 13; ++i) {
        home.newReleases.append(song(QStringLiteral("n%1").arg(i)));
        home.trending.append(song(QStringLiteral("t%1").arg(i)));
    }
    home.newReleases[1].artist.reset();
    for (int i = 1; i <= 4; ++i)
        home.featuredArtists.append(Artist{.id = QStringLiteral("a%1").arg(i), .name = QStringLiteral("Artist %1").arg(i),
                                           .slug = QStringLiteral("artist-%1").arg(i)});
    return home;
}

QList<Station> stations()
{
    QList<Station> list;
    for (int i = 1; i <= 12; ++i)
        list.append(Station{.id = QStringLiteral("st%1").arg(i), .name = QStringLiteral("Station %1").arg(i),
                            .slug = QStringLiteral("station-%1").arg(i), .description = "  ", .playCount = 12345,
                            .songCount = 1234});
    list[0].description = QStringLiteral("  Late night grooves");
    return list;
}

QList<Event> events()
{
    QList<Event> list;
    for (int i = 1; i <= 9; ++i)
        list.append(Event{.id = QStringLiteral("e%1").arg(i), .title = QStringLiteral("Event %1").arg(i),
                          .slug = QStringLiteral("event-%1").arg(i), .eventDate = "2025-03-07",
                          .startTime = "7 PM", .endTime = "11 PM", .venue = "Arena", .address = "Main Street"});
    list[0].ctaType = QStringLiteral("SOLD_OUT");
    list[1].ctaUrl = QStringLiteral("https://tickets.example/2");
    return list;
}

QList<NewsArticle> articles(int count)
{
    QList<NewsArticle> list;
    for (int i = 1; i <= count; ++i)
        list.append(NewsArticle{.id = QStringLiteral("a%1").arg(i), .title = QStringLiteral("Article %1").arg(i),
                                .slug = "article", .excerpt = "", .category = "Interviews", .badgeLabel = "",
                                .authorName = "Desk", .commentsCount = 4, .publishedAt = "not a time"});
    return list;
}

// The first shown text under `root`, in the visual tree, that reads `text`.
QQuickItem *findText(QQuickItem *root, const QString &text)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->inherits("QQuickText") && child->property("text").toString() == text)
            return child;
        if (QQuickItem *found = findText(child, text))
            return found;
    }
    return nullptr;
}

// Where a text's baseline stands in the scene.
qreal baselineOf(QQuickItem *text)
{
    return text->mapToScene({0, text->baselineOffset()}).y();
}

} // namespace

Q_DECLARE_METATYPE(tunora::test::MenuOpening)

// The home page as the user sees it: every view loads without a QML warning, each section's
// caps, placeholders, failures and empty forms, the cards' hover and click targets, and pictures
// of the page in its loaded, loading and failed states.
class HomeViewsTest : public QObject, private PageViewFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyViewLoads_data();
    void everyViewLoads();
    void billboardPicture();
    void billboardPictureRefusals_data();
    void billboardPictureRefusals();
    void loadedPage();
    void headingsAndCardsLineUp();
    void releaseCardsReadTheCoversFetchedAtStart();
    void homeByKeyboard();
    void sectionsBelowTheFoldComeAfterThoseInView_data();
    void sectionsBelowTheFoldComeAfterThoseInView();
    void sectionsWaitForThePicturesInView_data();
    void sectionsWaitForThePicturesInView();
    void releaseRowsBelowTheWindowComeAfterThoseInView_data();
    void releaseRowsBelowTheWindowComeAfterThoseInView();
    void loadingPagePulsesOnlyWhileLoadsRun();
    void failedPageOffersTryAgain();
    void refreshKeysLoadThePageAgain_data();
    void refreshKeysLoadThePageAgain();
    void clickTargets_data();
    void clickTargets();
    void songCardHoverAndPlay();
    void aSongCardPlaysFromTheKeyboard_data();
    void aSongCardPlaysFromTheKeyboard();
    void aSongCoverPressActionPlays_data();
    void aSongCoverPressActionPlays();
    void chartRowsPlayAndMarkTheCurrentSong();
    void newsCardOpensItsSheet();
    void compactRails();
    void songRailCardsOpenTheSongMenu_data();
    void songRailCardsOpenTheSongMenu();

private:
    QQuickItem *showHome(bool onScreen = true);
    // Home with every section answered, once its catalogue and news are in; null when they are not.
    QQuickItem *showLoadedHome();

    std::shared_ptr<FakeCatalogRepository> m_catalog;
    std::shared_ptr<FakeStationsRepository> m_stations;
    std::shared_ptr<FakeEventsRepository> m_events;
    std::shared_ptr<FakeNewsRepository> m_news;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<PlaybackRig> m_rig;
};

void HomeViewsTest::initTestCase()
{
    Q_INIT_RESOURCE(billboard);
    // No picture of these pages is fetched from outside the machine.
    openPictureCache(std::make_shared<LoopbackOnlyHTTPClient>());
}

void HomeViewsTest::init()
{
    signIn();
    openHarness();
    openNavigator();
    m_catalog = std::make_shared<FakeCatalogRepository>();
    m_stations = std::make_shared<FakeStationsRepository>();
    m_events = std::make_shared<FakeEventsRepository>();
    m_news = std::make_shared<FakeNewsRepository>();
    m_library = std::make_unique<MusicLibrary>(m_catalog, nullptr, m_stations, m_events, m_news);
    m_rig = std::make_unique<PlaybackRig>();
}

void HomeViewsTest::cleanup()
{
    closeHarness();
    m_library.reset();
    m_rig.reset();
    verifyNoWarnings();
}

QQuickItem *HomeViewsTest::showHome(bool onScreen)
{
    return showPage("MacHomeView {}", {{"navigator", QVariant::fromValue(m_navigator.get())},
                                        {"library", QVariant::fromValue<QObject *>(m_library.get())},
                                        {"player", QVariant::fromValue<QObject *>(&m_rig->start())},
                                        {"isOnScreen", onScreen}});
}

QQuickItem *HomeViewsTest::showLoadedHome()
{
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer(stations());
    m_events->upcoming.answer(events());
    m_news->articles.answer(articles(5));
    QQuickItem *page = showHome();
    if (!page)
        return nullptr;
    auto *model = page->property("model").value<MacHomeViewModel *>();
    const bool loaded = QTest::qWaitFor(
        [&] { return model->newsState() == State::Content && model->homeCatalogState() == State::Content; });
    return loaded ? page : nullptr;
}

void HomeViewsTest::everyViewLoads_data()
{
    QTest::addColumn<QByteArray>("source");

    const QByteArray song = "({ id: 's1', slug: 's1', title: 'Song', hasArtist: false, artistName: '', artistSlug: '', "
                            "coverURL: '', playCountText: '0', heartCountText: '0', rank: 1, trendUp: false, "
                            "trendDelta: 1, durationText: '3:00' })";
    const QByteArray station = "({ id: 'st', slug: 'st', name: 'Station', description: '', coverURL: '', "
                               "songsText: '3 songs', playsText: '1,200 plays', plainPlaysText: '1200 plays', "
                               "isLiked: true })";
    QTest::newRow("MacHomeView") << QByteArray("MacHomeView { navigator: QtObject {} }");
    QTest::newRow("MacBillboardSection") << QByteArray("MacBillboardSection { width: 900 }");
    QTest::newRow("MacSongRailSection")
        << QByteArray("MacSongRailSection { width: 900; title: 'For You'; songs: null; navigator: QtObject {} }");
    QTest::newRow("MacNewReleasesSection")
        << QByteArray("MacNewReleasesSection { width: 900; songs: null; sectionState: 1; navigator: QtObject {} }");
    QTest::newRow("MacSongGridCard") << "MacSongGridCard { song: " + song + "; navigator: QtObject {} }";
    QTest::newRow("MacStationsSection") << QByteArray("MacStationsSection { width: 900; stations: []; sectionState: 1 }");
    QTest::newRow("MacStationCard") << "MacStationCard { width: 200; station: " + station + " }";
    QTest::newRow("MacEventsSection") << QByteArray("MacEventsSection { width: 900; events: []; sectionState: 3 }");
    QTest::newRow("MacEventCard")
        << QByteArray("MacEventCard { event: ({ id: 'e', slug: 'e', title: 'Event', dateLine: 'Mar 7, 2025', "
                      "placeText: '', imageUrl: '', isSoldOut: true, badgeText: 'Sold out', artists: [] }) }");
    QTest::newRow("MacArtistsSection")
        << QByteArray("MacArtistsSection { width: 900; artists: []; sectionState: 2; message: 'x'; navigator: QtObject {} }");
    QTest::newRow("MacArtistCard")
        << QByteArray("MacArtistCard { artist: ({ id: 'a', name: 'A', slug: 'a', avatarURL: '' }); navigator: QtObject {} }");
    QTest::newRow("MacTriColumnSection")
        << "MacTriColumnSection { width: 900; topSingles: [" + song + "]; newSingles: []; recentlyListened: []; "
           "sectionState: 0; navigator: QtObject {} }";
    QTest::newRow("MacTriColumnSongRow") << "MacTriColumnSongRow { width: 300; song: " + song + "; navigator: QtObject {} }";
    QTest::newRow("MacNewsSection") << QByteArray("MacNewsSection { width: 900; articles: []; sectionState: 3 }");
    QTest::newRow("MacNewsArticleCard")
        << QByteArray("MacNewsArticleCard { width: 300; article: ({ id: 'n', title: 'T', excerpt: '', category: 'NEWS', "
                      "badgeLabel: 'New', imageUrl: '', authorName: 'Desk', commentsText: '0', publishedText: 'recently' }) }");
    QTest::newRow("MacCardSkeleton") << QByteArray("MacCardSkeleton { width: 140; height: 140; pulsing: true }");
    QTest::newRow("SectionHeading") << QByteArray("SectionHeading { width: 300; title: 'Title' }");
    QTest::newRow("SongRail")
        << QByteArray("SongRail { width: 600; cardWidth: 150; cardHeight: 200; title: 'T'; songs: null; navigator: QtObject {} }");
    QTest::newRow("ArtistRail")
        << QByteArray("ArtistRail { width: 600; cardWidth: 120; cardHeight: 160; imageCornerRadius: 60; artists: []; "
                      "navigator: QtObject {} }");
    QTest::newRow("StationRail")
        << "StationRail { width: 600; cardWidth: 150; cardHeight: 200; corner: 16; stations: [" + station + "]; "
           "navigator: QtObject {} }";
}

void HomeViewsTest::everyViewLoads()
{
    QFETCH(QByteArray, source);
    QQuickItem *view = showPage(source, {}, {1000, 700});
    QVERIFY(view);
    QVERIFY(view->implicitHeight() > 0 || view->height() > 0);
}

// The billboard's picture is read off the GUI thread and lands only for the source still asked
// for: cropped to the item with its right-hand side kept, in rounded corners; on a resize the
// picture is framed again for the new size.
void HomeViewsTest::billboardPicture()
{
    QQuickItem *picture = showPage("BillboardPicture { radius: 20 }", {}, {100, 100});
    QVERIFY(picture);
    QCOMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Null);
    auto *billboard = qobject_cast<BillboardPicture *>(picture);
    QVERIFY(billboard);
    QList<BillboardPicture::Status> seen;
    const QMetaObject::Connection watching = connect(billboard, &BillboardPicture::statusChanged, this,
                                                     [&] { seen.append(billboard->status()); });

    // A first picture superseded before it is read (its read held, as a quick one could be in
    // before the coroutine that started it waits): only the second one ever shows.
    {
        HeldThreadPool reading;
        picture->setProperty("source", QUrl(QStringLiteral("qrc:/test/red-blue.png")));
        QCOMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Loading);
        picture->setProperty("source", QUrl(QStringLiteral("qrc:/test/green.png")));
    }
    QTRY_COMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Ready);
    QCOMPARE(seen, (QList<BillboardPicture::Status>{BillboardPicture::Status::Loading, BillboardPicture::Status::Ready}));
    QImage window = m_harness->window().grabWindow();
    QCOMPARE(window.pixelColor(50, 50), QColor(0, 200, 0));
    QCOMPARE(window.pixelColor(0, 0), QColor(Qt::black)); // outside the rounded corner

    // The right-hand half of a wide picture fills a square item.
    seen.clear();
    picture->setProperty("source", QUrl(QStringLiteral("qrc:/test/red-blue.png")));
    QTRY_COMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Ready);
    QCOMPARE(seen, (QList<BillboardPicture::Status>{BillboardPicture::Status::Loading, BillboardPicture::Status::Ready}));
    window = m_harness->window().grabWindow();
    QCOMPARE(window.pixelColor(3, 50), QColor(0, 0, 255));
    QCOMPARE(window.pixelColor(96, 50), QColor(0, 0, 255));
    QCOMPARE(window.pixelColor(99, 99), QColor(Qt::black));

    // Resized to the picture's own aspect: both halves, framed again without a step through loading.
    m_harness->window().resize(200, 100);
    picture->setSize(QSizeF(200, 100));
    QTRY_COMPARE(m_harness->window().grabWindow().pixelColor(50, 50), QColor(255, 0, 0));
    QCOMPARE(m_harness->window().grabWindow().pixelColor(150, 50), QColor(0, 0, 255));
    QCOMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Ready);
    QCOMPARE(seen.size(), 2);
    disconnect(watching);
}

// Pictures it will not show: each leaves nothing drawn, and the picture before is gone.
void HomeViewsTest::billboardPictureRefusals_data()
{
    QTest::addColumn<QUrl>("source");
    QTest::addColumn<BillboardPicture::Status>("status");
    QTest::newRow("missing resource") << QUrl(QStringLiteral("qrc:/test/missing.png")) << BillboardPicture::Status::Error;
    QTest::newRow("not a picture") << QUrl(QStringLiteral("qrc:/qt/qml/Tunora/Pages/MacBillboardSection.qml"))
                                   << BillboardPicture::Status::Error;
    QTest::newRow("file outside the app")
        << QUrl::fromLocalFile(QFINDTESTDATA("data/green.png")) << BillboardPicture::Status::Error;
    QTest::newRow("no source") << QUrl() << BillboardPicture::Status::Null;
}

void HomeViewsTest::billboardPictureRefusals()
{
    QFETCH(QUrl, source);
    QFETCH(BillboardPicture::Status, status);
    QQuickItem *picture = showPage("BillboardPicture { source: 'qrc:/test/green.png' }", {}, {100, 100});
    QVERIFY(picture);
    QTRY_COMPARE(picture->property("status").value<BillboardPicture::Status>(), BillboardPicture::Status::Ready);
    QCOMPARE(m_harness->window().grabWindow().pixelColor(50, 50), QColor(0, 200, 0));
    picture->setProperty("source", source);
    QTRY_COMPARE(picture->property("status").value<BillboardPicture::Status>(), status);
    QTRY_COMPARE(countPixelsUnlike(m_harness->window().grabWindow(), Qt::black), 0);
}

void HomeViewsTest::loadedPage()
{
    QQuickItem *page = showLoadedHome();
    QVERIFY2(page, "the home page did not load");

    // Caps: twelve releases, ten stations, six events (lazily built: at least the first ones), three
    // articles, five rows per chart column, and no placeholder anywhere. The sections below the
    // fold come in the frames after those in view.
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QTRY_COMPARE(findAll(page, QStringLiteral("macStationCard")).size(), 10);
    QTRY_VERIFY(!findAll(page, QStringLiteral("macEventCard")).isEmpty());
    QVERIFY(findAll(page, QStringLiteral("macEventCard")).size() <= 6);
    QTRY_COMPARE(findAll(page, QStringLiteral("macNewsArticleCard")).size(), 3);
    QTRY_COMPARE(findAll(page, QStringLiteral("macTriColumnSongRow")).size(), 15);
    QCOMPARE(findAll(page, QStringLiteral("macCardSkeleton")).size(), 0);
    QVERIFY(!findVisible(page, QStringLiteral("forYouSection")));

    // The station card's texts, the event badges and the article's age.
    QQuickItem *firstStation = findAll(page, QStringLiteral("macStationCard")).first();
    QCOMPARE(findItem(firstStation, QStringLiteral("stationDescription"))->property("text").toString(),
             QStringLiteral("  Late night grooves"));
    QCOMPARE(findItem(firstStation, QStringLiteral("songsText"))->property("text").toString(), QStringLiteral("1234 songs"));
    QCOMPARE(findItem(firstStation, QStringLiteral("playsText"))->property("text").toString(), QStringLiteral("12,345 plays"));
    QVERIFY(!findAll(page, QStringLiteral("macStationCard")).at(1)->findChild<QQuickItem *>("stationDescription")->isVisible());
    const QList<QQuickItem *> eventCards = findAll(page, QStringLiteral("macEventCard"));
    QCOMPARE(findItem(eventCards.at(0), QStringLiteral("badgeText"))->property("text").toString(), QStringLiteral("Sold out"));
    QCOMPARE(findItem(eventCards.at(1), QStringLiteral("badgeText"))->property("text").toString(), QStringLiteral("Buy ticket"));
    QCOMPARE(findItem(eventCards.at(2), QStringLiteral("badgeText"))->property("text").toString(), QStringLiteral("Details"));
    QCOMPARE(findItem(eventCards.at(0), QStringLiteral("dateLine"))->property("text").toString(),
             QStringLiteral("Mar 7, 2025 \u00B7 7 PM \u2013 11 PM"));
    QCOMPARE(findItem(eventCards.at(0), QStringLiteral("placeText"))->property("text").toString(),
             QStringLiteral("Arena \u00B7 Main Street"));
    QQuickItem *article = findAll(page, QStringLiteral("macNewsArticleCard")).first();
    QCOMPARE(findItem(article, QStringLiteral("publishedText"))->property("text").toString(), QStringLiteral("recently"));
    QCOMPARE(findItem(article, QStringLiteral("category"))->property("text").toString(), QStringLiteral("INTERVIEWS"));
    QVERIFY(!findItem(article, QStringLiteral("excerpt"))->isVisible());
    QVERIFY(!findItem(article, QStringLiteral("articleBadge"))->isVisible());

    const QImage picture = m_harness->window().grabWindow();
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 100000, "the loaded home page is blank");
}

// Each section's link stands on its heading's line, and cards side by side line up: the release
// grid's rows share their top, and the news cards, whose titles and excerpts differ in length,
// share their top and their bottom.
void HomeViewsTest::headingsAndCardsLineUp()
{
    QList<NewsArticle> news = articles(3);
    news[0].title = QStringLiteral("A title long enough to take two lines of the card at the width the page gives it");
    news[1].excerpt = QStringLiteral("An excerpt under the title");
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer(stations());
    m_events->upcoming.answer(events());
    m_news->articles.answer(news);
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QTRY_COMPARE(findAll(page, QStringLiteral("macNewsArticleCard")).size(), 3);
    QTRY_COMPARE(findAll(page, QStringLiteral("macArtistCard")).size(), 4);
    QTRY_VERIFY(!findAll(page, QStringLiteral("macEventCard")).isEmpty());

    const struct {
        const char *section, *heading, *link, *label;
    } headings[] = {
        {"macNewReleasesSection", "New Releases", "seeAllLink", "See all"},
        {"macArtistsSection", "Artists", "seeAllLink", "See all"},
        {"macEventsSection", "Upcoming Events", "seeAllButton", "See all"},
        {"macNewsSection", "News", "seeAllButton", "See all"},
    };
    for (const auto &expected : headings) {
        QQuickItem *section = findVisible(page, QLatin1String(expected.section));
        QVERIFY2(section, expected.section);
        QQuickItem *heading = findText(section, QLatin1String(expected.heading));
        QQuickItem *link = findVisible(section, QLatin1String(expected.link));
        QVERIFY2(heading && link, expected.section);
        QQuickItem *label = findText(link, QLatin1String(expected.label));
        QVERIFY2(label, expected.section);
        QVERIFY2(qAbs(baselineOf(label) - baselineOf(heading)) < 1,
                 qPrintable(QStringLiteral("%1: the link's baseline at %2, the heading's at %3")
                                .arg(QLatin1String(expected.heading)).arg(baselineOf(label)).arg(baselineOf(heading))));
    }

    // The news cards: one title on two lines, one with an excerpt, one plain.
    const QList<QQuickItem *> articleCards = findAll(page, QStringLiteral("macNewsArticleCard"));
    QTRY_COMPARE(findItem(articleCards[0], QStringLiteral("articleTitle"))->property("lineCount").toInt(), 2);
    QCOMPARE(findItem(articleCards[2], QStringLiteral("articleTitle"))->property("lineCount").toInt(), 1);
    // The first station has a description, the others none.
    QTRY_COMPARE(findAll(page, QStringLiteral("macStationCard")).size(), 10);
    // The news cards' author lines stand at their foot, in line.
    for (QQuickItem *card : articleCards)
        QCOMPARE(findItem(card, QStringLiteral("authorName"))->mapToScene({0, 0}).y(),
                 findItem(articleCards[0], QStringLiteral("authorName"))->mapToScene({0, 0}).y());
    // Cards side by side start and end together.
    for (const char *card : {"macNewsArticleCard", "macStationCard", "macSongGridCard"}) {
        const QString fault = rowsOfCardsMisaligned(findAll(page, QLatin1String(card)));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

// As the app starts, the picture cache fetches the release cards' covers with the catalogue, before
// Home is made: they must be the addresses the cards then read, in and outside the image service.
void HomeViewsTest::releaseCardsReadTheCoversFetchedAtStart()
{
    HomeCatalog home = catalogue();
    home.newReleases[0].coverURL = QUrl(QStringLiteral("https://res.cloudinary.com/tunora/image/upload/v1/covers/n1.jpg"));
    home.newReleases[2].coverURL = QUrl(QStringLiteral("https://covers.example.com/n3.jpg"));
    // The thirteenth is no card of Home's.
    home.newReleases[12].coverURL = QUrl(QStringLiteral("https://covers.example.com/n13.jpg"));
    const QList<QUrl> fetched = MacHomeViewModel::releaseCoverAddresses(home);
    // The service's cover sharp and blurred; the other one is its own blurred copy.
    QCOMPARE(fetched.size(), 3);
    m_catalog->home.answer(home);
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QSet<QUrl> read;
    for (QQuickItem *card : findAll(page, QStringLiteral("macSongGridCard"))) {
        for (const char *layer : {"sharpLayer", "blurredLayer"}) {
            const QUrl source = findItem(card, QLatin1String(layer))->property("source").toUrl();
            if (!source.isEmpty())
                read.insert(source);
        }
    }
    QCOMPARE(read, QSet<QUrl>(fetched.cbegin(), fetched.cend()));
}

// Tab from the window's start goes round the loaded page once as a user presses it: every
// control, the rails' cards included, reached in view with a name.
void HomeViewsTest::homeByKeyboard()
{
    QQuickItem *page = showLoadedHome();
    QVERIFY2(page, "the home page did not load");
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    const QStringList names = walkReachingEveryControl(m_harness->window(), page);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(names.size() > 30, qPrintable(names.join(QStringLiteral(", "))));
}

namespace {

// Asks for `count` frames and checks `holds` as each frame comes and once they are drawn. A loaded
// machine draws frames nobody asked for: every one of them is checked, their number is no measure.
// Empty when it held throughout; otherwise what went wrong.
QString holdsOverFrames(QQuickWindow &window, int count, const std::function<bool()> &holds)
{
    int frames = 0;
    int broken = 0;
    const QMetaObject::Connection checking = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        ++frames;
        if (!broken && !holds())
            broken = frames;
    });
    for (int asked = 1; asked <= count && !broken; ++asked) {
        window.update();
        if (!QTest::qWaitFor([&] { return frames >= asked || broken; }, 30'000)) {
            QObject::disconnect(checking);
            return QStringLiteral("no frame came after %1").arg(frames);
        }
    }
    QObject::disconnect(checking);
    if (broken)
        return QStringLiteral("broken at frame %1 of %2").arg(broken).arg(frames);
    return holds() ? QString() : QStringLiteral("broken after %1 frames").arg(frames);
}

} // namespace

void HomeViewsTest::sectionsBelowTheFoldComeAfterThoseInView_data()
{
    QTest::addColumn<bool>("scrolledToCharts");
    QTest::addColumn<QStringList>("atLanding");

    // Song cards, artist cards, the artists' placeholders and chart rows as the catalogue lands. A
    // section below the fold is not made before it has something to show.
    QTest::newRow("at the top: the releases at once, then the rest") << false << QStringList{"12", "0", "unmade", "0"};
    QTest::newRow("scrolled to the charts: what is in view at once") << true << QStringList{"12", "4", "0", "15"};
}

// The catalogue's cards in view are made as it lands; the sections it fills below the fold keep
// their placeholders for the frames after, unless the page shows them.
void HomeViewsTest::sectionsBelowTheFoldComeAfterThoseInView()
{
    QFETCH(bool, scrolledToCharts);
    QFETCH(QStringList, atLanding);
    m_catalog->home.hold();
    m_stations->stations.answer(stations());
    m_events->upcoming.answer(events());
    m_news->articles.answer(articles(3));
    QQuickItem *page = showHome();
    QVERIFY(page);
    auto *model = page->property("model").value<MacHomeViewModel *>();
    QTRY_COMPARE(m_catalog->home.waiting(), 1);
    QTRY_COMPARE(findAll(page, QStringLiteral("macNewsArticleCard")).size(), 3);
    if (scrolledToCharts) {
        // Brought near, the charts are made with their placeholders; the sections above them move
        // as they are made, and the page follows.
        auto *scroller = findItem(page, QStringLiteral("homeScroller"));
        const auto content = scroller->property("contentItem").value<QQuickItem *>();
        QQuickItem *slot = findItem(page, QStringLiteral("chartsSlot"));
        QVERIFY(slot);
        // The artists above them are made too, and the column is laid out anew in the next frame:
        // the page is at rest once a frame has passed and the charts stayed.
        const auto chartsAtTheirPlace = [&] {
            QQuickItem *charts = findItem(page, QStringLiteral("macTriColumnSection"));
            return charts && findItem(page, QStringLiteral("macArtistsSection"))
                && qAbs(charts->mapToScene(QPointF(0, 0)).y() - 100) < 1;
        };
        QTRY_VERIFY(([&] {
            scroller->setProperty("contentY", slot->mapToItem(content, QPointF(0, 0)).y() - 100);
            return chartsAtTheirPlace() && holdsOverFrames(m_harness->window(), 1, chartsAtTheirPlace).isEmpty();
        })());
    }

    // What each section shows as the catalogue lands, before anything else runs.
    QStringList shown;
    QObject::connect(model, &MacHomeViewModel::sectionsChanged, page, [&shown, model, page] {
        if (!shown.isEmpty() || model->homeCatalogState() != State::Content)
            return;
        QQuickItem *artists = findItem(page, QStringLiteral("macArtistsSection"));
        shown = {QString::number(findAll(page, QStringLiteral("macSongGridCard")).size()),
                 QString::number(findAll(page, QStringLiteral("macArtistCard")).size()),
                 artists ? QString::number(findAll(artists, QStringLiteral("macCardSkeleton")).size())
                         : QStringLiteral("unmade"),
                 QString::number(findAll(page, QStringLiteral("macTriColumnSongRow")).size())};
    });
    m_catalog->home.release(catalogue());
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown, atLanding);
    QTRY_COMPARE(findAll(page, QStringLiteral("macArtistCard")).size(), 4);
    QTRY_COMPARE(findAll(page, QStringLiteral("macTriColumnSongRow")).size(), 15);
    QCOMPARE(findAll(page, QStringLiteral("macCardSkeleton")).size(), 0);
}

void HomeViewsTest::sectionsWaitForThePicturesInView_data()
{
    QTest::addColumn<bool>("stationsLandFirst");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<int>("shownAfter");
    // The charts lie below the fold.
    QTest::newRow("below the fold") << false << QStringLiteral("macTriColumnSongRow") << 15;
    // The stations land just before the catalogue, as held answers do after the first frame: laid
    // out under the releases' placeholders they looked near, and were made before the releases'
    // cards. Their place is not known until the releases are made.
    QTest::newRow("landing before the releases are made") << true << QStringLiteral("macStationCard") << 10;
}

// While a picture in view is on its way, the sections that wait keep their placeholders through
// the frames that follow; they come once it is in.
void HomeViewsTest::sectionsWaitForThePicturesInView()
{
    QFETCH(bool, stationsLandFirst);
    QFETCH(QString, waiting);
    QFETCH(int, shownAfter);
    m_catalog->home.hold();
    if (stationsLandFirst)
        m_stations->stations.hold();
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(m_catalog->home.waiting(), 1);
    if (stationsLandFirst)
        QTRY_COMPARE(m_stations->stations.waiting(), 1);
    std::shared_ptr<void> coverOnItsWay = m_cache->countLoadInView();
    if (stationsLandFirst)
        m_stations->stations.release(stations());
    m_catalog->home.release(catalogue());
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);

    const QString held = holdsOverFrames(m_harness->window(), 4, [&] {
        return findAll(page, waiting).isEmpty() && page->property("heldSections").toInt() > 0;
    });
    QVERIFY2(held.isEmpty(), qPrintable(held));

    coverOnItsWay.reset();
    QTRY_COMPARE(findAll(page, waiting).size(), shownAfter);
}

void HomeViewsTest::releaseRowsBelowTheWindowComeAfterThoseInView_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("cardsMeanwhile");
    // While a cover in view is on its way: the first row only (six columns at this width), through
    // the frames that follow.
    QTest::newRow("waiting") << QString() << 6;
    // The second row scrolled into view is made at once, and stays when the view goes back.
    QTest::newRow("scrolled") << QStringLiteral("scroll") << 12;
    // A focus moving into the page finds every card made, so that Tab reaches each.
    QTest::newRow("focused") << QStringLiteral("focus") << 12;
}

// The new releases' rows below the window are made once the covers in view are in, unless they
// come into view or the keyboard comes into the page first. Their cells keep their place.
void HomeViewsTest::releaseRowsBelowTheWindowComeAfterThoseInView()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, cardsMeanwhile);
    m_catalog->home.hold();
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(m_catalog->home.waiting(), 1);
    // The page ends just above where the second row will start: a card is about 210 high, 22 apart.
    QTRY_VERIFY(findItem(page, QStringLiteral("placeholderGrid"))->mapToScene(QPointF(0, 0)).y() > 0);
    page->setHeight(findItem(page, QStringLiteral("placeholderGrid"))->mapToScene(QPointF(0, 0)).y() + 212);
    std::shared_ptr<void> coverOnItsWay = m_cache->countLoadInView();
    m_catalog->home.release(catalogue());
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 6);

    if (meanwhile == QLatin1String("scroll")) {
        auto *scroller = findItem(page, QStringLiteral("homeScroller"));
        scroller->setProperty("contentY", 200);
        QCOMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
        scroller->setProperty("contentY", 0);
    } else if (meanwhile == QLatin1String("focus")) {
        findItem(page, QStringLiteral("seeAllLink"))->forceActiveFocus();
    }
    const QString held = holdsOverFrames(m_harness->window(), 4, [&] {
        return findAll(page, QStringLiteral("macSongGridCard")).size() == cardsMeanwhile;
    });
    QVERIFY2(held.isEmpty(), qPrintable(held));
    QQuickItem *grid = findItem(page, QStringLiteral("songGrid"));
    const qreal gridHeight = grid->height();
    QVERIFY(gridHeight > 0);

    coverOnItsWay.reset();
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QTRY_COMPARE(page->property("heldSections").toInt(), 0);
    // The waiting cells were as tall as the cards that came.
    QCOMPARE(grid->height(), gridHeight);
}

void HomeViewsTest::loadingPagePulsesOnlyWhileLoadsRun()
{
    m_catalog->home.hold();
    m_stations->stations.hold();
    m_events->upcoming.hold();
    m_news->articles.hold();
    QQuickItem *page = showHome();
    QVERIFY(page);
    // The sections in view and near it: 6 releases, 5 stations, 3 events; those further down are
    // made as the page comes near them.
    QTRY_COMPARE(findAll(page, QStringLiteral("macCardSkeleton")).size(), 6 + 5 + 3);
    QVERIFY(!findItem(page, QStringLiteral("macNewsSection")));
    const QImage picture = m_harness->window().grabWindow();
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 50000, "the loading home page is blank");
    // Scrolled to its end, the page has made every section with its placeholders: 6 artists,
    // 3 x 5 chart rows, 3 articles more.
    auto *scroller = findItem(page, QStringLiteral("homeScroller"));
    QTRY_VERIFY(([&] {
        scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        return findAll(page, QStringLiteral("macCardSkeleton")).size() == 6 + 5 + 3 + 6 + 15 + 3;
    })());
    for (QQuickItem *skeleton : findAll(page, QStringLiteral("macCardSkeleton")))
        QVERIFY(skeleton->property("pulsing").toBool());

    // Off screen, the loads stop: nothing runs, nothing pulses, the placeholders stay.
    page->setProperty("isOnScreen", false);
    QTRY_COMPARE(m_catalog->home.waiting(), 0);
    QTRY_COMPARE(m_news->articles.waiting(), 0);
    for (QQuickItem *skeleton : findAll(page, QStringLiteral("macCardSkeleton"))) {
        QVERIFY(!skeleton->property("pulsing").toBool());
        QCOMPARE(skeleton->property("fillOpacity").toDouble(), 0.45);
    }
}

void HomeViewsTest::failedPageOffersTryAgain()
{
    m_catalog->home.fail(CatalogError::server(500));
    m_stations->stations.fail(CatalogError::server(502));
    m_events->upcoming.fail(CatalogError::invalidResponse());
    m_news->articles.fail(CatalogError::server(404));
    QQuickItem *page = showHome();
    QVERIFY(page);
    auto *model = page->property("model").value<MacHomeViewModel *>();
    QTRY_COMPARE(model->newsState(), State::Failed);
    QTRY_COMPARE(model->homeCatalogState(), State::Failed);

    // New releases, stations, events, artists, charts and news: each its failure, none an empty form.
    QTRY_COMPARE(findAll(page, QStringLiteral("sectionFailure")).size(), 6);
    QVERIFY(!findVisible(page, QStringLiteral("emptyPanel")));
    QVERIFY(!findVisible(page, QStringLiteral("emptyState")));
    QCOMPARE(findAll(page, QStringLiteral("macCardSkeleton")).size(), 0);
    QStringList messages;
    for (QQuickItem *text : findAll(page, QStringLiteral("failureMessage")))
        messages.append(text->property("text").toString());
    QVERIFY(messages.contains(QStringLiteral("Tunora returned data the app could not read.")));
    QVERIFY(messages.contains(QStringLiteral("The catalog request failed (502).")));
    const QImage picture = m_harness->window().grabWindow();
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 50000, "the failed home page is blank");

    // The events section's Try Again, by keyboard, loads that section alone; nothing comes back empty.
    m_events->upcoming.answer({});
    QQuickItem *events = findItem(page, QStringLiteral("macEventsSection"));
    QQuickItem *tryAgain = findVisible(events, QStringLiteral("tryAgainButton"));
    tryAgain->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Return);
    QTRY_COMPARE(model->eventsState(), State::Empty);
    QTRY_VERIFY(findVisible(page, QStringLiteral("emptyPanel")));
    QCOMPARE(m_catalog->home.calls(), 1);
    QCOMPARE(m_events->upcoming.calls(), 2);
}

void HomeViewsTest::refreshKeysLoadThePageAgain_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5);
    QTest::newRow("Ctrl+R") << QKeySequence(QStringLiteral("Ctrl+R"));
}

void HomeViewsTest::refreshKeysLoadThePageAgain()
{
    QFETCH(QKeySequence, keys);
    m_catalog->home.answer(catalogue());
    m_news->articles.answer(articles(1));
    QQuickItem *page = showHome();
    QVERIFY(page);
    auto *model = page->property("model").value<MacHomeViewModel *>();
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    QCOMPARE(m_catalog->home.calls(), 1);
    m_harness->window().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&m_harness->window()));
    // The answer again moves one song's counts on: its card stays, with the focus on its title,
    // and shows the new count.
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    const QPointer<QQuickItem> card = findAll(page, QStringLiteral("macSongGridCard")).at(1);
    QQuickItem *title = findItem(card, QStringLiteral("titleLink"));
    title->forceActiveFocus(Qt::TabFocusReason);
    HomeCatalog again = catalogue();
    again.newReleases[1].playCount = 5000;
    m_catalog->home.answer(again);
    QTest::keySequence(&m_harness->window(), keys);
    QTRY_COMPARE(m_catalog->home.calls(), 2);
    QCOMPARE(m_news->articles.calls(), 2);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    QTRY_VERIFY(!model->homeCatalogLoadRunning());
    QVERIFY(card);
    QCOMPARE(findItem(card, QStringLiteral("playCount"))->property("text").toString(), QStringLiteral("5.0K"));
    QCOMPARE(m_harness->window().activeFocusItem(), title);
}

void HomeViewsTest::clickTargets_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QVariant>("expected");

    const auto route = [](const char *kind, const char *value) {
        return QVariant(QVariantMap{{"kind", kind}, {"value", value}});
    };
    QTest::newRow("billboard: Explore Lyrics") << "macBillboardSection" << "exploreLyricsButton"
                                               << QVariant(int(MacSidebarItem::Search));
    QTest::newRow("billboard: Discover Artists") << "macBillboardSection" << "discoverArtistsButton"
                                                 << QVariant(int(MacSidebarItem::Search));
    QTest::newRow("new releases: See all") << "macNewReleasesSection" << "seeAllLink"
                                           << QVariant(int(MacSidebarItem::Releases));
    QTest::newRow("stations: View all") << "macStationsSection" << "viewAllButton"
                                        << QVariant(int(MacSidebarItem::Stations));
    QTest::newRow("events: See all") << "macEventsSection" << "seeAllButton" << QVariant(int(MacSidebarItem::Events));
    QTest::newRow("artists: See all") << "macArtistsSection" << "seeAllLink" << QVariant(int(MacSidebarItem::Artists));
    QTest::newRow("a song's cover") << "macNewReleasesSection" << "coverLink" << route("song", "n1-slug");
    QTest::newRow("a song's title") << "macNewReleasesSection" << "titleLink" << route("song", "n1-slug");
    QTest::newRow("a station card") << "macStationsSection" << "macStationCard" << route("station", "station-1");
    QTest::newRow("an event card") << "macEventsSection" << "macEventCard" << route("event", "event-1");
    QTest::newRow("an artist card") << "macArtistsSection" << "macArtistCard" << route("artist", "artist-1");
    QTest::newRow("a chart row's title") << "macTriColumnSection" << "titleLink" << route("song", "t1-slug");
}

void HomeViewsTest::clickTargets()
{
    QFETCH(QString, section);
    QFETCH(QString, target);
    QFETCH(QVariant, expected);
    m_catalog->home.answer(catalogue());
    m_stations->stations.answer(stations());
    m_events->upcoming.answer(events());
    m_news->articles.answer(articles(1));
    QQuickItem *page = showHome();
    QVERIFY(page);
    QSignalSpy selections(page, SIGNAL(selectSidebar(int)));
    auto *model = page->property("model").value<MacHomeViewModel *>();
    QTRY_COMPARE(model->eventsState(), State::Content);
    QTRY_COMPARE(model->homeCatalogState(), State::Content);
    // Every section made and laid out: none moves under the pointer on its way to the target.
    QTRY_COMPARE(page->property("heldSections").toInt(), 0);
    int laidOut = 0;
    QObject::connect(&m_harness->window(), &QQuickWindow::afterAnimating, page, [&laidOut] { ++laidOut; });
    m_harness->window().update();
    QTRY_VERIFY(laidOut > 0);

    QQuickItem *item = nullptr;
    QTRY_VERIFY((item = findVisible(findItem(page, section), target)));
    // Scrolled into view, then clicked where a user would.
    auto *scroller = findItem(page, QStringLiteral("homeScroller"));
    const qreal y = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
    scroller->setProperty("contentY", std::max(0.0, y - 100));
    QTRY_VERIFY(item->mapToScene(item->boundingRect().center()).y() < 700);
    // Near the top-left corner: a song cover's centre is its play button.
    const QPointF inside(std::min(12.0, item->width() / 2), std::min(12.0, item->height() / 2));
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, item->mapToScene(inside).toPoint());

    if (expected.typeId() == QMetaType::Int) {
        QTRY_COMPARE(selections.size(), 1);
        QCOMPARE(selections.first().first().toInt(), expected.toInt());
        QVERIFY(pushed().isEmpty());
    } else {
        QTRY_COMPARE(pushed().size(), 1);
        QCOMPARE(pushed().first().toMap(), expected.toMap());
        QCOMPARE(selections.size(), 0);
    }
    QVERIFY(m_rig->controller().queue().isEmpty());
}

void HomeViewsTest::songCardHoverAndPlay()
{
    m_catalog->home.answer(catalogue());
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QQuickItem *card = findAll(page, QStringLiteral("macSongGridCard")).at(1);
    QQuickWindow &window = m_harness->window();

    // Without hover: the cover, a white title and the artist line ("Unknown Artist" here), no counts.
    QCOMPARE(findItem(card, QStringLiteral("artistName"))->property("text").toString(), QStringLiteral("Unknown Artist"));
    QVERIFY(!findItem(card, QStringLiteral("counts"))->isVisible());
    QCOMPARE(findItem(card, QStringLiteral("playButton"))->opacity(), 0.0);

    // Hovered: dimmed, the counts with the heart figure, the accent title, the play button.
    QTest::mouseMove(&window, findItem(card, QStringLiteral("cover"))->mapToScene({12, 12}).toPoint());
    QTRY_VERIFY(card->property("isHovered").toBool());
    QVERIFY(findItem(card, QStringLiteral("dimming"))->isVisible());
    QCOMPARE(findItem(card, QStringLiteral("playCount"))->property("text").toString(), QStringLiteral("4.0K"));
    QCOMPARE(findItem(card, QStringLiteral("heartCount"))->property("text").toString(), QStringLiteral("1.0K"));
    QCOMPARE(findItem(card, QStringLiteral("title"))->property("color").value<QColor>(), QColor(255, 173, 136));

    // Play twice: each click a fresh one-entry "catalog" queue, never a pause.
    PlayerController &player = m_rig->controller();
    QQuickItem *play = findItem(card, QStringLiteral("playButton"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(play));
    QTRY_COMPARE(player.queue().size(), 1);
    const PlaybackQueueEntry first = player.queue().first();
    QCOMPARE(first.song.id, QStringLiteral("n2"));
    QCOMPARE(first.source, QStringLiteral("catalog"));
    QVERIFY(!first.recommendationID);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(play));
    QTRY_VERIFY(player.queue().first().id != first.id);
    QCOMPARE(player.queue().size(), 1);
    QVERIFY(pushed().isEmpty());
}

void HomeViewsTest::aSongCardPlaysFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// The keyboard has what a click on a card's artwork gives: Return or Space on the focused cover
// plays the song, as the play button over it does, and says so with the way to the song page,
// which the next stop, the title, takes. The play button is the pointer's: no stop of its own.
void HomeViewsTest::aSongCardPlaysFromTheKeyboard()
{
    QFETCH(int, key);
    m_catalog->home.answer(catalogue());
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QQuickItem *card = findAll(page, QStringLiteral("macSongGridCard")).at(1);
    QQuickWindow &window = m_harness->window();
    QQuickItem *cover = findItem(card, QStringLiteral("coverLink"));

    cover->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(cover->property("visualFocus").toBool());
    PlayerController &player = m_rig->controller();
    QTest::keyClick(&window, Qt::Key(key));
    QTRY_COMPARE(player.queue().size(), 1);
    QCOMPARE(findItem(card, QStringLiteral("playButton"))->opacity(), 1.0);
    QCOMPARE(player.queue().first().song.id, QStringLiteral("n2"));
    QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
    QVERIFY(pushed().isEmpty());

    // The next stop is the title, which opens the song page.
    QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), findItem(card, QStringLiteral("titleLink")));
    QTest::keyClick(&window, Qt::Key(key));
    QTRY_COMPARE(pushed().size(), 1);
    QCOMPARE(pushed().first().toMap(), (QVariantMap{{"kind", "song"}, {"value", "n2-slug"}}));
    QCOMPARE(player.queue().size(), 1);

    // A screen reader is told both.
    QAccessible::setActive(true);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cover);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    const QString description = accessible->text(QAccessible::Description);
    QVERIFY2(description.contains(u"plays") && description.contains(u"page"), qPrintable(description));
}

void HomeViewsTest::aSongCoverPressActionPlays_data()
{
    QTest::addColumn<bool>("clickedBefore");
    QTest::newRow("after a click in the window") << true;
    QTest::newRow("after a key press") << false;
}

// The cover's Press action (voice control, switch access) does what its description says, the
// same whatever input the window had before: it plays the song and opens no page.
void HomeViewsTest::aSongCoverPressActionPlays()
{
    QFETCH(bool, clickedBefore);
    m_catalog->home.answer(catalogue());
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macSongGridCard")).size(), 12);
    QQuickItem *card = findAll(page, QStringLiteral("macSongGridCard")).at(1);
    QQuickWindow &window = m_harness->window();
    QQuickItem *cover = findItem(card, QStringLiteral("coverLink"));
    cover->forceActiveFocus(Qt::TabFocusReason);
    if (clickedBefore) {
        // On the section's heading, which takes no click.
        QQuickItem *section = findItem(page, QStringLiteral("macNewReleasesSection"));
        QTest::mouseClick(&window, Qt::LeftButton, {}, section->mapToScene(QPointF(4, 4)).toPoint());
    } else {
        QTest::keyClick(&window, Qt::Key_A);
    }
    PlayerController &player = m_rig->controller();
    QVERIFY(pushed().isEmpty());
    QVERIFY(player.queue().isEmpty());

    QAccessible::setActive(true);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cover);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->text(QAccessible::Description).contains(u"plays the song"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(player.queue().size(), 1);
    QCOMPARE(player.queue().first().song.id, QStringLiteral("n2"));
    QVERIFY(pushed().isEmpty());
}

void HomeViewsTest::chartRowsPlayAndMarkTheCurrentSong()
{
    m_catalog->home.answer(catalogue());
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macTriColumnSongRow")).size(), 15);
    QQuickItem *top = findItem(page, QStringLiteral("chartColumn:topSingles"));
    const QList<QQuickItem *> rows = findAll(top, QStringLiteral("macTriColumnSongRow"));
    // Made below the fold after the first screen, and laid out in the frame after.
    QTRY_VERIFY(rows.at(2)->y() > rows.at(1)->y());
    QStringList trends;
    for (QQuickItem *row : rows) {
        trends.append(findItem(row, QStringLiteral("rank"))->property("text").toString()
                      + findItem(row, QStringLiteral("trendSymbol"))->property("name").toString().mid(8)
                      + findItem(row, QStringLiteral("trendDelta"))->property("text").toString());
    }
    QCOMPARE(trends, (QStringList{"1up1", "2down1", "3up4", "4down4", "5up4"}));
    QVERIFY(!findVisible(findItem(page, QStringLiteral("chartColumn:newSingles")), QStringLiteral("rankBlock")));

    // A click on the row's artist line plays; the row then stays marked as the current song.
    PlayerController &player = m_rig->controller();
    auto *scroller = findItem(page, QStringLiteral("homeScroller"));
    scroller->setProperty("contentY", rows.at(2)->mapToItem(scroller->property("contentItem").value<QQuickItem *>(),
                                                            QPointF(0, 0)).y() - 100);
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(rows.at(2), QStringLiteral("artistName"))));
    QTRY_COMPARE(player.queue().size(), 1);
    QCOMPARE(player.queue().first().song.id, QStringLiteral("t3"));
    QTRY_VERIFY(rows.at(2)->property("isCurrent").toBool());
    QVERIFY(findItem(rows.at(2), QStringLiteral("coverPlayButton"))->isVisible());
    QVERIFY(!findItem(rows.at(0), QStringLiteral("coverPlayButton"))->isVisible());
    QVERIFY(pushed().isEmpty());
}

void HomeViewsTest::newsCardOpensItsSheet()
{
    m_catalog->home.answer(catalogue());
    m_news->articles.answer(articles(2));
    // The open page reads its article again; the server answers with the same one.
    m_news->article.answer(articles(2).at(1));
    QQuickItem *page = showHome();
    QVERIFY(page);
    QTRY_COMPARE(findAll(page, QStringLiteral("macNewsArticleCard")).size(), 2);
    QQuickItem *card = findAll(page, QStringLiteral("macNewsArticleCard")).at(1);
    QQuickItem *section = findItem(page, QStringLiteral("macNewsSection"));

    for (int round = 0; round < 2; ++round) {
        card->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTRY_COMPARE(section->property("selectedArticle").toMap().value("id").toString(), QStringLiteral("a2"));
        auto *sheet = section->findChild<QObject *>(QStringLiteral("articleSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_COMPARE(sheet->findChild<QQuickItem *>(QStringLiteral("sheetTitle"))->property("text").toString(),
                     QStringLiteral("Article 2"));
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(section->property("selectedArticle").isNull());
    }
}

void HomeViewsTest::compactRails()
{
    QQuickItem *rail = showPage("SongRail { width: 600; cardWidth: 150; cardHeight: 210; title: 'Fresh'; "
                                "songs: null; navigator: QtObject {} }",
                                {}, {700, 400});
    QVERIFY(rail);
    QVERIFY(findVisible(rail, QStringLiteral("emptyRail")));
    QVERIFY(!findVisible(rail, QStringLiteral("railRow")));
    QVERIFY(!findVisible(rail, QStringLiteral("headingSubtitle")));

    const QByteArray station = "({ id: 'st', slug: 'late', name: 'Late', description: '', coverURL: '', "
                               "songsText: '12 songs', playsText: '1,200 plays', plainPlaysText: '1200 plays', "
                               "isLiked: %1 })";
    QQuickItem *stations = showPage("StationRail { width: 600; cardWidth: 150; cardHeight: 200; corner: 16; stations: ["
                                        + QByteArray(station).replace("%1", "true") + ", "
                                        + QByteArray(station).replace("%1", "false").replace("'st'", "'st2'")
                                        + "]; navigator: QtObject {} }",
                                    {}, {700, 400});
    QVERIFY(stations);
    QTRY_COMPARE(findAll(stations, QStringLiteral("stationRailCard")).size(), 2);
    const QList<QQuickItem *> cards = findAll(stations, QStringLiteral("stationRailCard"));
    QVERIFY(findVisible(cards.at(0), QStringLiteral("likedHeart")));
    QVERIFY(!findVisible(cards.at(1), QStringLiteral("likedHeart")));
    QCOMPARE(findItem(cards.at(0), QStringLiteral("secondLine"))->property("text").toString(), QStringLiteral("1200 plays"));
}

void HomeViewsTest::songRailCardsOpenTheSongMenu_data()
{
    QTest::addColumn<MenuOpening>("opening");
    QTest::addColumn<QString>("recommendationID");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("requests");

    const QStringList reads{"songState r1", "songState r2"};
    QTest::newRow("right click, Play Next, recommended")
        << MenuOpening::RightClick << "rec-7" << "playNext" << QStringList{"r2 recommendation"} << reads;
    QTest::newRow("Menu key, Save") << MenuOpening::MenuKey << "" << "save" << QStringList()
                                    << reads + QStringList{"toggleSave r2"};
    QTest::newRow("Shift+F10, Play Now") << MenuOpening::ShiftF10 << "" << "playNow" << QStringList{"r2 catalog"} << reads;
}

// Each card asks for its song's library state once; its context menu acts on its song with the
// rail's recommendation.
void HomeViewsTest::songRailCardsOpenTheSongMenu()
{
    QFETCH(MenuOpening, opening);
    if (leavesPointerCaseOut(opening))
        QSKIP("a menu case: runs as tst_homeviews_pointer");
    QFETCH(QString, recommendationID);
    QFETCH(QString, action);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, requests);
    SongCardListModel songs;
    songs.setSongs({song("r1"), song("r2")});
    PlayerController &player = m_rig->start();
    QQuickItem *rail = showPage("SongRail { width: 600; cardWidth: 150; cardHeight: 210; title: 'For You' }",
                                {{"navigator", QVariant::fromValue(m_navigator.get())},
                                 {"songs", QVariant::fromValue<QObject *>(&songs)},
                                 {"player", QVariant::fromValue<QObject *>(&player)},
                                 {"recommendationID", recommendationID}},
                                {700, 400});
    QVERIFY(rail);
    QTRY_COMPARE(findAll(rail, QStringLiteral("songRailCard")).size(), 2);
    QTRY_COMPARE(m_libraryService->requests().size(), 2);

    QObject *menu = openContextMenu(m_harness->window(), findAll(rail, QStringLiteral("songRailCard")).at(1), opening);
    QVERIFY(menu);
    QCOMPARE(menuRowNames(menu),
             (QStringList{"playNow", "playNext", "addToQueue", "-", "like", "save", "goToArtist", "share"}));
    QVERIFY(chooseMenuRow(m_harness->window(), menu, action, opening));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(queueLines(player), queue);
    QCOMPARE(m_libraryService->requests(), requests);
    QVERIFY(pushed().isEmpty());
}

QTEST_MAIN(HomeViewsTest)
#include "tst_homeviews.moc"
#include "PagesQmlModules.h"

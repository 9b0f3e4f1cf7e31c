/*
 * Drives the real shell with mouse clicks and reads the results from the visible items, the player
 * and the shell's model. Set-up starts the backend, then the library over it, then the player and
 * the QML harness, then shows the shell; both tests use that one shell, and teardown takes it down
 * in the reverse direction. Clicks on the sidebar go through select, and sectionPage finds the
 * page a section then shows. Page changes and loads take time, so such checks poll.
 */
#include "ImageCache.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "NewsQmlModules.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ShellEndToEndFixture.h"
#include "VisibleItems.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Lists every item below this one, a parent before its children. Goes by visual children, the item
// tree, which can differ from QObject ownership.
QList<QQuickItem *> descendants(QQuickItem *item)
{
    QList<QQuickItem *> items;
    for (QQuickItem *child : item->childItems())
        items << child << descendants(child);
    return items;
}

} // namespace

// The browse sections in the shell, over the app's own repository, store and player and the local
// backend: Releases lists the twelve newest songs and plays one, History then ranks it first,
// and Artists opens an artist and comes back to the same grid.
class BrowseEndToEndTest : public QObject, private ShellEndToEndFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void releasesPlayAndHistoryRanks();
    void artistsOpenAnArtistAndComeBack();

private:
    void select(const QString &title);
    QQuickItem *sectionPage(const QString &title) const;
};

void BrowseEndToEndTest::initTestCase()
{
    startBackend();
    // The four null services are absent here, which is why News later shows its notice instead of
    // articles.
    m_library = std::make_unique<MusicLibrary>(backendCatalogue(), nullptr, nullptr, nullptr, nullptr);
    startPlayerAndHarness();

    // The app's own wiring of these sections.
    m_shell = showShell("MacRootView {\n"
                        "    id: root\n"
                        "    sectionPages: ({ \"Releases\": releasesPage, \"Artists\": artistsPage,\n"
                        "                     \"History\": historyPage, \"News\": newsPage })\n"
                        "    Component {\n"
                        "        id: releasesPage\n"
                        "        MacReleasesView { library: root.library; player: root.player }\n"
                        "    }\n"
                        "    Component {\n"
                        "        id: artistsPage\n"
                        "        MacArtistsDirectoryView { library: root.library }\n"
                        "    }\n"
                        "    Component {\n"
                        "        id: historyPage\n"
                        "        MacHistoryView { player: root.player }\n"
                        "    }\n"
                        "    Component {\n"
                        "        id: newsPage\n"
                        "        MacNewsView { library: root.library }\n"
                        "    }\n"
                        "}\n");
    QVERIFY(m_shell);
}

void BrowseEndToEndTest::cleanupTestCase()
{
    // Covers still on their way would be cut off with their tasks when the process ends.
    QTRY_VERIFY_WITH_TIMEOUT(!m_cache->isFetching(), 30000);
    // Empties the map while the engine still lives, and the short wait lets the event loop act on
    // it before the harness goes.
    m_shell->setProperty("sectionPages", QVariantMap());
    QTest::qWait(50);
    m_harness.reset();
    // Carries out deleteLater requests still queued, so that warnings from those destructors are
    // in the list taken next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Taken before stopAll, so messages from stopping the services are not judged, and checked
    // after it, because a failed QVERIFY returns at once and would skip the stopping.
    const QStringList warnings = takeWarnings();
    stopAll();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void BrowseEndToEndTest::select(const QString &title)
{
    // A click on the sidebar's row, as the user selects a section.
    QQuickItem *sidebar = findItem(m_shell, QStringLiteral("sidebar"));
    QQuickItem *row = nullptr;
    // A title alone is not enough, since other items may have one too: the row is the item that
    // also has a systemImage property.
    for (QQuickItem *item : descendants(sidebar)) {
        if (item->property("systemImage").isValid() && item->property("title").toString() == title)
            row = item;
    }
    QVERIFY(row);
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(row));
    QTRY_VERIFY(sectionPage(title) && sectionPage(title)->isVisible());
}

// Null until the section's stack is visible, so callers can poll it. The stack is found by name,
// such as stack:Releases, and its currentItem is the page on top, which changes when a page is
// pushed.
QQuickItem *BrowseEndToEndTest::sectionPage(const QString &title) const
{
    QQuickItem *stack = findItem(m_shell, QStringLiteral("stack:") + title);
    return stack && stack->isVisible() ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

void BrowseEndToEndTest::releasesPlayAndHistoryRanks()
{
    select(QStringLiteral("Releases"));
    QQuickItem *page = sectionPage(QStringLiteral("Releases"));
    QCOMPARE(page->objectName(), QStringLiteral("macReleasesView"));

    // The twelve newest by date, in the backend's order.
    QTRY_COMPARE_WITH_TIMEOUT(findAll(page, QStringLiteral("macSongCard")).size(), 12, 20000);
    // Read from the cards rather than the library, so the check covers what the page made of the
    // data.
    QStringList slugs;
    for (QQuickItem *card : findAll(page, QStringLiteral("macSongCard")))
        slugs.append(card->property("song").toMap().value("slug").toString());
    QCOMPARE(slugs, (QStringList{"100-percent-kigali", "log-drum-diaries", "walk-on-water", "thousand-hills-protocol",
                                 "ejo-tomorrow", "nyamirambo-flow", "bus-to-musanze", "ndagukunda", "lake-kivu-sunrise",
                                 "kigali-nights", "umutima", "say-yego"}));

    // The third card's play circle: that song alone, from the catalogue.
    QQuickItem *card = findAll(page, QStringLiteral("macSongCard")).at(2);
    // Clicked once the grid has laid its cards out.
    QTRY_VERIFY(card->x() > 0);
    QQuickItem *play = findItem(card, QStringLiteral("playButton"));
    PlayerController &player = m_rig->controller();
    // Nothing plays on by itself after it, so that History's top stays this song.
    if (player.isAutoPlayEnabled())
        player.toggleAutoPlay();
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(play));
    // Checked without polling: the song must be current by the time the click has been handled.
    QVERIFY(player.current());
    QCOMPARE(player.current()->slug, QStringLiteral("walk-on-water"));
    QCOMPARE(player.queue().first().song.slug, QStringLiteral("walk-on-water"));
    QCOMPARE(player.queue().first().source, QStringLiteral("catalog"));
    // The song was picked by hand, not by a recommendation, so its entry carries no ID of one.
    QVERIFY(!player.queue().first().recommendationID);

    // History ranks it first.
    select(QStringLiteral("History"));
    QQuickItem *history = sectionPage(QStringLiteral("History"));
    QTRY_VERIFY(!findAll(history, QStringLiteral("macHistorySongRow")).isEmpty());
    QQuickItem *top = findAll(history, QStringLiteral("macHistorySongRow")).first();
    QCOMPARE(top->property("song").toMap().value("slug").toString(), QStringLiteral("walk-on-water"));
    // Ranks count from 1, not from the row index 0.
    QCOMPARE(findItem(top, QStringLiteral("rank"))->property("text").toString(), QStringLiteral("1"));

    // News has no service here: its notice, without chips.
    select(QStringLiteral("News"));
    QQuickItem *news = sectionPage(QStringLiteral("News"));
    QTRY_COMPARE(findAll(news, QStringLiteral("emptyTitle")).size(), 1);
    QCOMPARE(findAll(news, QStringLiteral("emptyTitle")).first()->property("text").toString(),
             QStringLiteral("No articles found"));
    QCOMPARE(findAll(news, QStringLiteral("categoryRow")).size(), 0);
}

void BrowseEndToEndTest::artistsOpenAnArtistAndComeBack()
{
    select(QStringLiteral("Artists"));
    QQuickItem *page = sectionPage(QStringLiteral("Artists"));
    QTRY_COMPARE_WITH_TIMEOUT(findAll(page, QStringLiteral("macArtistGridCard")).size(),
                              int(m_library->homeCatalog()->featuredArtists.size()), 20000);
    // Rules out that the match above was zero cards against zero artists.
    QVERIFY(!m_library->homeCatalog()->featuredArtists.isEmpty());
    const Artist &second = m_library->homeCatalog()->featuredArtists.at(1);
    QQuickItem *card = findAll(page, QStringLiteral("macArtistGridCard")).at(1);
    // Waits until the second card stands right of the first; before that the grid has not placed
    // it, and the click could land on another card.
    QTRY_VERIFY(card->mapToScene({0, 0}).x() > findAll(page, QStringLiteral("macArtistGridCard")).at(0)->mapToScene({0, 0}).x());
    QCOMPARE(findItem(card, QStringLiteral("name"))->property("text").toString(), second.name);

    auto *model = m_shell->property("model").value<MacRootViewModel *>();
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(card));
    QTRY_COMPARE(model->depth(int(MacSidebarItem::Artists)), 1);
    // A path entry is a map of a kind and a value; for an artist the value is the slug.
    const QVariantMap pushed = model->path(int(MacSidebarItem::Artists)).first().toMap();
    QCOMPARE(pushed.value("kind").toString(), QStringLiteral("artist"));
    QCOMPARE(pushed.value("value").toString(), second.slug);
    // The artist's page is now on top of the stack, so the current item is no longer the grid.
    QTRY_VERIFY(sectionPage(QStringLiteral("Artists")) != page);

    // Back returns to the same grid.
    QQuickItem *back = findItem(m_shell, QStringLiteral("backButton"));
    QTRY_VERIFY(back->isVisible());
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(back));
    // Compares the pointers: the grid must be the very item from before, kept under the artist's
    // page, not a new one that loads again.
    QTRY_COMPARE(sectionPage(QStringLiteral("Artists")), page);
    QCOMPARE(findAll(page, QStringLiteral("macArtistGridCard")).size(),
             int(m_library->homeCatalog()->featuredArtists.size()));
    QCOMPARE(model->depth(int(MacSidebarItem::Artists)), 0);
}

QTEST_MAIN(BrowseEndToEndTest)
#include "tst_browse_end_to_end.moc"
#include "PagesQmlModules.h"

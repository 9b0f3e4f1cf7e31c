/*
 * Checks the shell against a running local backend, from the HTTP catalogue through the library
 * and view models to the items on screen. The fixture starts backend, player and window once, so
 * both test functions work on the same shell, library and queue. Each one picks a sidebar section,
 * takes the page on top of that section's stack and compares its model and its visible texts with
 * what was loaded. Answers arrive over the network, so the first read of each result is polled.
 */
#include "GenreSongsViewModel.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MacSongsViewModel.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "QmlHarness.h"
#include "ShellEndToEndFixture.h"
#include "VisibleItems.h"

#include <QCollator>
#include <QQuickItem>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

// The Songs section and a genre page in the shell, over the app's own repository and store and
// the local backend: what the pages show is what the catalogue holds.
class SongsEndToEndTest : public QObject, private ShellEndToEndFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void songsSectionShowsTheCatalogue();
    void genrePageListsOnlyItsGenre();

private:
    QQuickItem *topPage(MacSidebarItem section) const;
};

void SongsEndToEndTest::initTestCase()
{
    // The backend has to run first: the library's catalogue is built from the host it reports.
    startBackend();
    m_library = std::make_unique<MusicLibrary>(backendCatalogue({{"SearchAPIHost", m_server.host()}}), nullptr,
                                               nullptr, nullptr, nullptr);
    startPlayerAndHarness();
    m_shell = showShell("MacRootView {\n"
                        "    id: root\n"
                        "    sectionPages: ({ \"Songs\": songsPage })\n"
                        "    destinationPages: ({ \"genre\": genrePage })\n"
                        "    Component { id: songsPage; MacSongsView { library: root.library; player: root.player } }\n"
                        "    Component { id: genrePage; GenreSongsView { library: root.library } }\n"
                        "}\n");
    // A failure here makes Qt Test skip the test functions, which use m_shell without testing it.
    QVERIFY(m_shell);
}

void SongsEndToEndTest::cleanupTestCase()
{
    // Closing the window before the warnings are collected lets those raised by its teardown count
    // too. The backend is stopped before the verdict because a failing QVERIFY2 returns from the
    // function at once.
    m_harness.reset();
    const QStringList warnings = takeWarnings();
    stopAll();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Looks the section's stack up by its object name and returns the page on top, or null when there
// is no such stack.
QQuickItem *SongsEndToEndTest::topPage(MacSidebarItem section) const
{
    QQuickItem *stack = findItem(m_shell, QStringLiteral("stack:") + rawValue(section));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

void SongsEndToEndTest::songsSectionShowsTheCatalogue()
{
    auto *root = m_shell->property("model").value<MacRootViewModel *>();
    root->setSelectedSidebar(int(MacSidebarItem::Songs));
    QQuickItem *page = topPage(MacSidebarItem::Songs);
    QCOMPARE(page->objectName(), QStringLiteral("macSongsView"));
    auto *model = page->property("model").value<MacSongsViewModel *>();
    // The wait is 20 seconds, not the macro's usual five, since the songs come from a real server.
    QTRY_COMPARE_WITH_TIMEOUT(m_library->allSongsState(), LoadState::loaded(), 20000);

    // Every published song of the seed (one of its 54 is a draft), most played first.
    const QList<Song> &songs = m_library->allCatalogSongs();
    QCOMPARE(songs.size(), 53);
    QTRY_COMPARE(model->count(), 53);
    QCOMPARE(findItem(page, QStringLiteral("countText"))->property("text").toString(), QStringLiteral("53 songs"));
    const QList<Song> &shown = model->filteredSongs()->songs();
    // Neighbours with equal play counts pass in either order.
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i - 1].playCount >= shown[i].playCount);

    // A–Z, then the Gospel chip.
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {},
                      centreOf(findItem(page, QStringLiteral("sortChip:A\u2013Z"))));
    QTRY_COMPARE(model->sortOption(), SongSortOption::alphabetical);
    QQuickItem *gospelChip = findItem(page, QStringLiteral("genreChip:Gospel"));
    QVERIFY(gospelChip);
    // From the keyboard: with every curated genre the chip row runs past the window's edge.
    gospelChip->forceActiveFocus();
    QTest::keyClick(&m_harness->window(), Qt::Key_Space);
    QTRY_COMPARE(model->selectedGenreFilter(), QStringLiteral("Gospel"));
    // A copy, so the list stays fixed while the queue is compared with it below.
    const QList<Song> gospel = model->filteredSongs()->songs();
    // Counted from the library's whole list instead of written as a number, so the check does not
    // rest on how many Gospel songs the seed has. With fewer than two, the order loop below would
    // compare nothing.
    qsizetype expected = 0;
    for (const Song &song : songs)
        expected += song.genres().contains(QStringLiteral("Gospel")) ? 1 : 0;
    QVERIFY(expected > 1);
    QCOMPARE(gospel.size(), expected);
    QCOMPARE(findItem(page, QStringLiteral("countText"))->property("text").toString(),
             QStringLiteral("%1 songs").arg(expected));
    // Titles are compared by the locale's rules and without case; a plain string comparison would
    // put "Z" before "a".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype i = 1; i < gospel.size(); ++i)
        QVERIFY(collator.compare(gospel[i - 1].title, gospel[i].title) <= 0);

    // Play All: the queue holds them in the order shown, the first one current.
    QTest::mouseClick(&m_harness->window(), Qt::LeftButton, {}, centreOf(findItem(page, QStringLiteral("playAllButton"))));
    PlayerController &player = m_rig->controller();
    QTRY_COMPARE(player.queue().size(), gospel.size());
    for (qsizetype i = 0; i < gospel.size(); ++i) {
        QCOMPARE(player.queue()[i].song.id, gospel[i].id);
        QCOMPARE(player.queue()[i].source, QStringLiteral("catalog"));
    }
    QCOMPARE(player.current()->id, gospel.first().id);
}

void SongsEndToEndTest::genrePageListsOnlyItsGenre()
{
    auto *root = m_shell->property("model").value<MacRootViewModel *>();
    // The route is pushed on the Search stack, so that section is selected first and its stack is
    // the one read.
    root->setSelectedSidebar(int(MacSidebarItem::Search));
    root->push(int(MacSidebarItem::Search), MacRootViewModel::genreRoute(QStringLiteral("Gospel")));
    QQuickItem *page = topPage(MacSidebarItem::Search);
    QCOMPARE(page->objectName(), QStringLiteral("genreSongsView"));
    auto *model = page->property("model").value<GenreSongsViewModel *>();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isLoading(), 20000);
    // Tested before the list, so that a failed load reports its own message and not just a short
    // list.
    QVERIFY2(!model->hasError(), qPrintable(model->errorMessage()));
    const QList<Song> &songs = model->songs()->songs();
    QVERIFY(songs.size() > 1);
    for (const Song &song : songs)
        QVERIFY2(song.genres().contains(QStringLiteral("Gospel"), Qt::CaseInsensitive), qPrintable(song.title));
    QCOMPARE(findItem(page, QStringLiteral("title"))->property("text").toString(), QStringLiteral("Gospel"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included after it.
QTEST_MAIN(SongsEndToEndTest)
#include "tst_songs_end_to_end.moc"
#include "PagesQmlModules.h"

#include "FixtureServer.h"
#include "FocusEventLog.h"
#include "ImageCache.h"
#include "MacRootViewModel.h"
#include "MacSidebarItem.h"
#include "MacWindowManager.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "PlayerController.h"
#include "SupabaseCatalogRepository.h"
#include "QmlHarness.h"
#include "URLSessionHTTPClient.h"

#include <QAccessible>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

// The desktop shell's navigation: a stack per section that keeps its pages across section
// switches, requests from the player landing on the shown section, and the background signal.
class RootViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void eachSectionKeepsItsPages_data();
    void eachSectionKeepsItsPages();
    void sectionsMakeTheirFirstPageWhenFirstNeeded();
    void sectionsNotShownForAWhileLetTheirPagesGo();
    void withNothingSelectedRequestsGoHome();
    void theSameRequestTwicePushesTwoPages();
    void clearedRequestsAreIgnored();
    void backPopsTheShownSection();
    void requestsLandBehindThePlayerPresentation();
    void minimisingOrHidingMovesToTheBackgroundOnce();
    void drawsTheShell();
    void theTitleBarStripServesTheWindow();
    void theSidePanelSlidesInAndOut();
    void theSidebarIsResizedWithinItsBounds();
    void launchLoadsRunOnceWhenTheStoreArrives();
    void pagesNavigateAndKnowWhenTheyAreOnScreen();
    void aPageKeepsItsPlaceAndFocusUnderAnother();
    void aSectionKeepsItsPagesAndPlaceAcrossSwitches();
    void aPageStillCompilingOpensAtOnce();
    void theFocusShowsHowItCame_data();
    void theFocusShowsHowItCame();
    void theWayBackIsHeardOnlyOnTheRow_data();
    void theWayBackIsHeardOnlyOnTheRow();
    void aPageCanRunUpBehindTheToolbar();
    void theAccountButtonSaysEachThingOnce_data();
    void theAccountButtonSaysEachThingOnce();
    void aClickInTheSidebarTakesTheFocusFromTheRing_data();
    void aClickInTheSidebarTakesTheFocusFromTheRing();

private:
    QQuickItem *showRootView();
    QQuickItem *stack(MacSidebarItem section);
    QString topTitle(MacSidebarItem section);
    MacRootViewModel *model() { return m_rootView->property("model").value<MacRootViewModel *>(); }

    QTemporaryDir m_cacheFolder;
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
    QQuickItem *m_rootView = nullptr;
};

void RootViewTest::initTestCase()
{
    m_cache = std::make_unique<ImageCache>(m_cacheFolder.path(), std::make_shared<URLSessionHTTPClient>());
    ImageCache::setShared(m_cache.get());
}

void RootViewTest::init()
{
    m_warnings = std::make_unique<WarningCollector>();
    m_harness = std::make_unique<QmlHarness>();
    m_rootView = showRootView();
    QVERIFY(m_rootView);
    QVERIFY(model());
}

void RootViewTest::cleanup()
{
    m_harness.reset();
    const QStringList warnings = m_warnings->take();
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem *RootViewTest::showRootView()
{
    return m_harness->show(QStringLiteral("MacRootView"), {}, {1180, 720});
}

QQuickItem *RootViewTest::stack(MacSidebarItem section)
{
    return findItem(m_rootView, QStringLiteral("stack:") + rawValue(section));
}

QString RootViewTest::topTitle(MacSidebarItem section)
{
    auto *top = stack(section)->property("currentItem").value<QQuickItem *>();
    return top ? top->property("title").toString() : QString();
}

void RootViewTest::eachSectionKeepsItsPages_data()
{
    QTest::addColumn<MacSidebarItem>("section");
    for (MacSidebarItem item : allMacSidebarItems())
        QTest::newRow(qPrintable(rawValue(item))) << item;
}

void RootViewTest::eachSectionKeepsItsPages()
{
    QFETCH(MacSidebarItem, section);
    const MacSidebarItem other = section == MacSidebarItem::Home ? MacSidebarItem::News : MacSidebarItem::Home;

    model()->setSelectedSidebar(int(section));
    QVERIFY(stack(section)->isVisible());
    QCOMPARE(topTitle(section), rawValue(section));

    model()->routePendingNavigation(MacRootViewModel::artistRoute(QStringLiteral("the-weeknd")));
    QCOMPARE(model()->path(int(section)), QVariantList{MacRootViewModel::artistRoute(QStringLiteral("the-weeknd"))});
    QCOMPARE(stack(section)->property("depth").toInt(), 2);
    QCOMPARE(topTitle(section), QStringLiteral("Artist"));

    model()->setSelectedSidebar(int(other));
    QVERIFY(!stack(section)->isVisible());
    QVERIFY(stack(other)->isVisible());
    QCOMPARE(model()->depth(int(other)), 0);
    QCOMPARE(topTitle(other), rawValue(other));

    model()->setSelectedSidebar(int(section));
    QCOMPARE(stack(section)->property("depth").toInt(), 2);
    QCOMPARE(topTitle(section), QStringLiteral("Artist"));
    auto *top = stack(section)->property("currentItem").value<QQuickItem *>();
    QCOMPARE(top->property("detail").toString(), QStringLiteral("the-weeknd"));
}

void RootViewTest::sectionsMakeTheirFirstPageWhenFirstNeeded()
{
    // At start only the shown section has a stack, with its first page.
    for (MacSidebarItem item : allMacSidebarItems()) {
        if (item == MacSidebarItem::Home)
            QCOMPARE(stack(item)->property("depth").toInt(), 1);
        else
            QVERIFY2(!stack(item), qPrintable(rawValue(item)));
    }

    model()->setSelectedSidebar(int(MacSidebarItem::News));
    QCOMPARE(stack(MacSidebarItem::News)->property("depth").toInt(), 1);
    QCOMPARE(topTitle(MacSidebarItem::News), rawValue(MacSidebarItem::News));

    // A page pushed onto a section never shown lies over that section's first page.
    model()->push(int(MacSidebarItem::Events), MacRootViewModel::artistRoute(QStringLiteral("meddy")));
    QCOMPARE(stack(MacSidebarItem::Events)->property("depth").toInt(), 2);
    QCOMPARE(topTitle(MacSidebarItem::Events), QStringLiteral("Artist"));
    model()->pop(int(MacSidebarItem::Events));
    QCOMPARE(stack(MacSidebarItem::Events)->property("depth").toInt(), 1);
    QCOMPARE(topTitle(MacSidebarItem::Events), rawValue(MacSidebarItem::Events));
    QVERIFY(!stack(MacSidebarItem::Songs));
}

void RootViewTest::sectionsNotShownForAWhileLetTheirPagesGo()
{
    const auto depthOf = [this](MacSidebarItem section) { return stack(section)->property("depth").toInt(); };
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    model()->routePendingNavigation(MacRootViewModel::artistRoute(QStringLiteral("meddy")));
    QCOMPARE(depthOf(MacSidebarItem::Songs), 2);
    QPointer<QQuickItem> artist = stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>();

    // The shown section and the two shown before it keep their pages.
    model()->setSelectedSidebar(int(MacSidebarItem::News));
    model()->setSelectedSidebar(int(MacSidebarItem::Events));
    QCOMPARE(depthOf(MacSidebarItem::Songs), 2);
    QCOMPARE(depthOf(MacSidebarItem::Home), 0);
    QCOMPARE(depthOf(MacSidebarItem::News), 1);
    model()->setSelectedSidebar(int(MacSidebarItem::Likes));
    QCOMPARE(depthOf(MacSidebarItem::Songs), 0);
    QCOMPARE(depthOf(MacSidebarItem::News), 1);
    QTRY_VERIFY(artist.isNull());
    // Showing the same section again changes nothing.
    model()->setSelectedSidebar(int(MacSidebarItem::Likes));
    QCOMPARE(depthOf(MacSidebarItem::News), 1);

    // Shown again, the section makes its first page and its path anew.
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QCOMPARE(depthOf(MacSidebarItem::Songs), 2);
    QCOMPARE(topTitle(MacSidebarItem::Songs), QStringLiteral("Artist"));
    auto *top = stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>();
    QCOMPARE(top->property("detail").toString(), QStringLiteral("meddy"));
    model()->pop(int(MacSidebarItem::Songs));
    QCOMPARE(depthOf(MacSidebarItem::Songs), 1);
    QCOMPARE(topTitle(MacSidebarItem::Songs), rawValue(MacSidebarItem::Songs));

    // A page pushed onto a section whose pages went lies over its first page; a pop there keeps it.
    model()->push(int(MacSidebarItem::Events), MacRootViewModel::artistRoute(QStringLiteral("bruce-melodie")));
    model()->push(int(MacSidebarItem::Events), MacRootViewModel::artistRoute(QStringLiteral("meddy")));
    model()->setSelectedSidebar(int(MacSidebarItem::Home));
    model()->setSelectedSidebar(int(MacSidebarItem::Search));
    QCOMPARE(depthOf(MacSidebarItem::Events), 0);
    model()->pop(int(MacSidebarItem::Events));
    QCOMPARE(depthOf(MacSidebarItem::Events), 0);
    model()->push(int(MacSidebarItem::Events), MacRootViewModel::genreRoute(QStringLiteral("Gospel")));
    QCOMPARE(depthOf(MacSidebarItem::Events), 3);
    QCOMPARE(topTitle(MacSidebarItem::Events), QStringLiteral("Gospel"));
    model()->pop(int(MacSidebarItem::Events));
    QCOMPARE(topTitle(MacSidebarItem::Events), QStringLiteral("Artist"));
    QCOMPARE(stack(MacSidebarItem::Events)->property("currentItem").value<QQuickItem *>()->property("detail").toString(),
             QStringLiteral("bruce-melodie"));
}

void RootViewTest::withNothingSelectedRequestsGoHome()
{
    model()->setSelectedSidebar(-1);
    QVERIFY(stack(MacSidebarItem::Home)->isVisible());
    model()->routePendingNavigation(MacRootViewModel::songRoute(QStringLiteral("blinding-lights")));
    QCOMPARE(model()->depth(int(MacSidebarItem::Home)), 1);
    QCOMPARE(topTitle(MacSidebarItem::Home), QStringLiteral("Song"));
}

void RootViewTest::theSameRequestTwicePushesTwoPages()
{
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    model()->routePendingNavigation(MacRootViewModel::songRoute(QStringLiteral("a")));
    model()->routePendingNavigation(MacRootViewModel::songRoute(QStringLiteral("a")));
    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Pop")));
    QCOMPARE(model()->depth(int(MacSidebarItem::Songs)), 3);
    QCOMPARE(stack(MacSidebarItem::Songs)->property("depth").toInt(), 4);
    QCOMPARE(topTitle(MacSidebarItem::Songs), QStringLiteral("Pop"));
}

void RootViewTest::clearedRequestsAreIgnored()
{
    QSignalSpy pushed(model(), &MacRootViewModel::pushed);
    model()->routePendingNavigation({});
    model()->routePendingNavigation({{QStringLiteral("kind"), QStringLiteral("playlist")}});
    model()->pop(int(MacSidebarItem::Home));
    model()->setSelectedSidebar(99);
    QCOMPARE(pushed.size(), 0);
    QCOMPARE(model()->selectedSidebar(), int(MacSidebarItem::Home));
    QCOMPARE(stack(MacSidebarItem::Home)->property("depth").toInt(), 1);
}

void RootViewTest::backPopsTheShownSection()
{
    auto *back = findItem(m_rootView, QStringLiteral("backButton"));
    QVERIFY(back);
    QVERIFY(!back->isVisible());
    model()->routePendingNavigation(MacRootViewModel::songRoute(QStringLiteral("a")));
    QVERIFY(back->isVisible());

    QMetaObject::invokeMethod(back, "clicked");
    QCOMPARE(model()->depth(int(MacSidebarItem::Home)), 0);
    QTRY_COMPARE(stack(MacSidebarItem::Home)->property("depth").toInt(), 1);
    QVERIFY(!back->isVisible());
}

void RootViewTest::requestsLandBehindThePlayerPresentation()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    m_rootView->setProperty("player", QVariant::fromValue<QObject *>(&player));
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));

    auto *splitView = findItem(m_rootView, QStringLiteral("splitView"));
    auto *toolbar = findItem(m_rootView, QStringLiteral("toolbar"));
    player.setShowExpandedPlayer(true);
    QVERIFY(!splitView->isVisible());
    QVERIFY(!toolbar->isVisible());

    // The player asks for the same artist twice; each request is cleared once routed.
    QSignalSpy requests(&player, &PlayerController::pendingNavigationChanged);
    player.setPendingNavigation(PendingNavigation::artist(QStringLiteral("aurora")));
    QVERIFY(!player.pendingNavigation());
    player.setPendingNavigation(PendingNavigation::artist(QStringLiteral("aurora")));
    QVERIFY(!player.pendingNavigation());
    QCOMPARE(requests.size(), 4);
    QVERIFY(player.showExpandedPlayer());
    QCOMPARE(model()->depth(int(MacSidebarItem::Songs)), 2);

    player.setShowExpandedPlayer(false);
    QVERIFY(splitView->isVisible());
    QVERIFY(toolbar->isVisible());
    QCOMPARE(topTitle(MacSidebarItem::Songs), QStringLiteral("Artist"));
    m_rootView->setProperty("player", QVariant::fromValue<QObject *>(nullptr));
}

void RootViewTest::minimisingOrHidingMovesToTheBackgroundOnce()
{
    MacRootViewModel model;
    QSignalSpy background(&model, &MacRootViewModel::movedToBackground);
    const QList<std::pair<QWindow::Visibility, int>> steps{
        {QWindow::Windowed, 0},  {QWindow::Minimized, 1}, {QWindow::Hidden, 1},
        {QWindow::Maximized, 1}, {QWindow::FullScreen, 1}, {QWindow::Hidden, 2},
        {QWindow::Windowed, 2},
    };
    for (const auto &[visibility, expected] : steps) {
        model.windowVisibilityChanged(visibility);
        QCOMPARE(background.size(), expected);
    }
}

void RootViewTest::drawsTheShell()
{
    const QImage picture = m_harness->window().grabWindow();
    QVERIFY(!picture.isNull());
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 2000, "the root view is blank");
    QVERIFY(findItem(m_rootView, QStringLiteral("accountButton"))->isVisible());
}

void RootViewTest::theTitleBarStripServesTheWindow()
{
    QQuickWindow &window = m_harness->window();
    auto *buttons = findItem(m_rootView, QStringLiteral("standardWindowButtons"));
    auto *dragArea = findItem(m_rootView, QStringLiteral("windowDragArea"));
    auto *edges = findItem(m_rootView, QStringLiteral("windowResizeEdges"));
    QVERIFY(buttons && dragArea && edges);
    // The window menu is made when first asked for.
    QVERIFY(!m_rootView->findChild<QObject *>(QStringLiteral("windowMenu")));
    const auto centreOf = [](QQuickItem *item) { return item->mapToScene(item->boundingRect().center()).toPoint(); };

    // The strip is the toolbar's height, the buttons centred on it.
    QVERIFY(buttons->isVisible());
    QVERIFY(edges->isVisible());
    QCOMPARE(dragArea->height(), 52.0);
    QCOMPARE(buttons->y() + buttons->height() / 2, 26.0);

    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(m_rootView, QStringLiteral("standardZoomButton"))));
    QTRY_COMPARE(window.windowStates(), Qt::WindowMaximized);
    QVERIFY(!edges->isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(m_rootView, QStringLiteral("standardZoomButton"))));
    QTRY_COMPARE(window.windowStates(), Qt::WindowNoState);
    QVERIFY(edges->isVisible());

    // A right click on the strip's empty space opens the window menu; its first item is About.
    QSignalSpy about(m_rootView, SIGNAL(aboutRequested()));
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(600, 26));
    QObject *menu = nullptr;
    QTRY_VERIFY((menu = m_rootView->findChild<QObject *>(QStringLiteral("windowMenu"))) && menu->property("opened").toBool());
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE(about.size(), 1);
    QTRY_VERIFY(!menu->property("visible").toBool());

    // As the mini player the whole window is the handle, with neither buttons, edges nor menu.
    MacWindowManager::shared().enterMiniMode(320, 320);
    QVERIFY(!buttons->isVisible());
    QVERIFY(!edges->isVisible());
    QTRY_COMPARE(dragArea->height(), m_rootView->height());
    // Only the card draws: the window around it is see-through.
    QCOMPARE(m_rootView->property("color").value<QColor>().alpha(), 0);
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(160, 26));
    QTest::qWait(50);
    QVERIFY(!menu->property("visible").toBool());
    MacWindowManager::shared().restoreStandardWindow();
    QVERIFY(buttons->isVisible());
    QCOMPARE(m_rootView->property("color").value<QColor>(), QColor(22, 21, 26));
    QTRY_COMPARE(dragArea->height(), 52.0);

    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(findItem(m_rootView, QStringLiteral("standardCloseButton"))));
    QTRY_VERIFY(!window.isVisible());
}

void RootViewTest::theSidePanelSlidesInAndOut()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    QQmlComponent panel(&m_harness->engine());
    panel.setData("import QtQuick\nRectangle { width: 350; color: \"gray\" }", QUrl());
    m_rootView->setProperty("sidePanel", QVariant::fromValue(&panel));
    m_rootView->setProperty("player", QVariant::fromValue<QObject *>(&player));
    auto *slot = findItem(m_rootView, QStringLiteral("sidePanelSlot"));
    auto *loader = findItem(m_rootView, QStringLiteral("sidePanel"));
    auto *stacks = findItem(m_rootView, QStringLiteral("sectionStacks"));
    QVERIFY(slot && loader && stacks);
    QVERIFY(!slot->isVisible());
    const qreal fullWidth = stacks->width();

    // It opens over the next frames, not at once: made now, then the panel and its divider.
    player.setIsRightSidebarOpen(true);
    QVERIFY(loader->property("active").toBool());
    QCOMPARE(slot->width(), 0.0);
    QTRY_COMPARE(slot->width(), 351.0);
    QCOMPARE(stacks->width(), fullWidth - 351);

    // It stays made while it leaves, and is let go once out of sight.
    player.setIsRightSidebarOpen(false);
    QVERIFY(loader->property("active").toBool());
    QCOMPARE(slot->width(), 351.0);
    QTRY_VERIFY(!loader->property("active").toBool());
    QVERIFY(!slot->isVisible());
    QCOMPARE(stacks->width(), fullWidth);
    m_rootView->setProperty("player", QVariant::fromValue<QObject *>(nullptr));
}

void RootViewTest::theSidebarIsResizedWithinItsBounds()
{
    QQuickWindow &window = m_harness->window();
    auto *sidebar = findItem(m_rootView, QStringLiteral("sidebar"));
    QVERIFY(sidebar);
    QCOMPARE(sidebar->width(), 260.0);

    const auto dragEdgeBy = [&](int dx) {
        const QPoint start(int(sidebar->width()) - 2, 400);
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&window, start + QPoint(dx * step / 10, 0), 10);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    const QList<std::pair<int, qreal>> drags{{30, 290}, {200, 320}, {-40, 280}, {-200, 240}};
    for (const auto &[dx, width] : drags) {
        dragEdgeBy(dx);
        QTRY_COMPARE(sidebar->width(), width);
    }
}

void RootViewTest::launchLoadsRunOnceWhenTheStoreArrives()
{
    // Nothing listens on port 1: the home load fails at once, on this machine.
    const auto configuration =
        AppConfiguration::live(QJsonObject{{"SupabaseHost", "127.0.0.1:1"}, {"SupabasePublishableKey", "pk-1"}});
    MusicLibrary library(std::make_shared<SupabaseCatalogRepository>(configuration, std::make_shared<URLSessionHTTPClient>()),
                         nullptr, nullptr, nullptr, nullptr);
    QSignalSpy homeStates(&library, &MusicLibrary::stateChanged);

    m_rootView->setProperty("library", QVariant::fromValue<QObject *>(&library));
    QTRY_COMPARE(library.state().status(), LoadState::Status::Failed);
    QVERIFY(!library.state().message().isEmpty());
    // Without their repositories the other sections stay idle.
    QCOMPARE(library.stationsState().status(), LoadState::Status::Idle);
    QCOMPARE(library.eventsState().status(), LoadState::Status::Idle);
    QCOMPARE(library.newsState().status(), LoadState::Status::Idle);

    // Once per view: handing the store again starts nothing.
    const qsizetype changes = homeStates.size();
    m_rootView->setProperty("library", QVariant::fromValue<QObject *>(nullptr));
    m_rootView->setProperty("library", QVariant::fromValue<QObject *>(&library));
    QTest::qWait(20);
    QCOMPARE(homeStates.size(), changes);
    m_harness.reset();
}

void RootViewTest::pagesNavigateAndKnowWhenTheyAreOnScreen()
{
    QQmlComponent page(&m_harness->engine());
    page.setData("import QtQuick\n"
                 "Item {\n"
                 "    required property QtObject navigator\n"
                 "    property bool isOnScreen: false\n"
                 "    property string genre: \"\"\n"
                 "    property int appearances: 0\n"
                 "    onIsOnScreenChanged: if (isOnScreen) ++appearances\n"
                 "}\n",
                 QUrl());
    QVERIFY2(page.isReady(), qPrintable(page.errorString()));
    const auto top = [this](MacSidebarItem section) {
        return stack(section)->property("currentItem").value<QQuickItem *>();
    };
    // Handed in after the stacks are made, as a later page would be: it replaces the placeholder
    // of a section already shown, and is the first page of one shown later.
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QCOMPARE(topTitle(MacSidebarItem::Songs), rawValue(MacSidebarItem::Songs));
    model()->setSelectedSidebar(int(MacSidebarItem::Home));
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&page)},
                                                        {QStringLiteral("News"), QVariant::fromValue(&page)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&page)}});
    QVERIFY(!stack(MacSidebarItem::News));
    model()->setSelectedSidebar(int(MacSidebarItem::News));
    QCOMPARE(stack(MacSidebarItem::News)->property("depth").toInt(), 1);
    QVERIFY(top(MacSidebarItem::News)->property("isOnScreen").toBool());
    QVERIFY(top(MacSidebarItem::News)->property("navigator").value<QObject *>());

    QQuickItem *songs = top(MacSidebarItem::Songs);
    QCOMPARE(stack(MacSidebarItem::Songs)->property("depth").toInt(), 1);
    QVERIFY(songs->property("navigator").value<QObject *>());
    QVERIFY(!songs->property("isOnScreen").toBool());
    QCOMPARE(songs->property("appearances").toInt(), 0);
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QVERIFY(songs->property("isOnScreen").toBool());
    QCOMPARE(songs->property("appearances").toInt(), 1);

    // The page's navigator pushes onto its own section, whichever section is shown.
    auto *navigator = songs->property("navigator").value<QObject *>();
    QVERIFY(navigator);
    QVERIFY(QMetaObject::invokeMethod(navigator, "push",
                                      Q_ARG(QVariant, MacRootViewModel::genreRoute(QStringLiteral("Gospel")))));
    QCOMPARE(model()->path(int(MacSidebarItem::Songs)),
             QVariantList{MacRootViewModel::genreRoute(QStringLiteral("Gospel"))});
    QQuickItem *gospel = top(MacSidebarItem::Songs);
    QCOMPARE(gospel->property("genre").toString(), QStringLiteral("Gospel"));
    QVERIFY(gospel->property("isOnScreen").toBool());
    QVERIFY(!songs->property("isOnScreen").toBool());

    // Another section shown: nothing of Songs is on screen; a genre opens the page there too.
    model()->setSelectedSidebar(int(MacSidebarItem::Search));
    QVERIFY(!gospel->property("isOnScreen").toBool());
    model()->push(int(MacSidebarItem::Search), MacRootViewModel::genreRoute(QStringLiteral("Afrobeat")));
    QCOMPARE(top(MacSidebarItem::Search)->property("genre").toString(), QStringLiteral("Afrobeat"));
    QVERIFY(top(MacSidebarItem::Search)->property("isOnScreen").toBool());

    // Back on Songs, the genre page comes on screen again; popping it brings the root back.
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QVERIFY(gospel->property("isOnScreen").toBool());
    QCOMPARE(gospel->property("appearances").toInt(), 2);
    model()->pop(int(MacSidebarItem::Songs));
    QVERIFY(songs->property("isOnScreen").toBool());
    QCOMPARE(songs->property("appearances").toInt(), 2);

    // A value without a page of its own still opens the placeholder, with no flag to set.
    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::artistRoute(QStringLiteral("meddy")));
    QCOMPARE(topTitle(MacSidebarItem::Songs), QStringLiteral("Artist"));
    QVERIFY(!songs->property("isOnScreen").toBool());
    // Stations and events open the placeholder with their slug until their pages exist.
    for (const auto &[kind, title] : {std::pair{"station", "Station"}, std::pair{"event", "Event"}}) {
        model()->push(int(MacSidebarItem::Songs), {{QStringLiteral("kind"), kind}, {QStringLiteral("value"), "late-night"}});
        QCOMPARE(topTitle(MacSidebarItem::Songs), QString::fromLatin1(title));
        QCOMPARE(top(MacSidebarItem::Songs)->property("detail").toString(), QStringLiteral("late-night"));
    }
    // The stacks hold pages of the component made here: they go first.
    m_harness.reset();
}

// Back from a page, the page under it shows where it was scrolled to, with the focus on the
// control that had it.
void RootViewTest::aPageKeepsItsPlaceAndFocusUnderAnother()
{
    QQmlComponent list(&m_harness->engine());
    list.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                 "Flickable {\n"
                 "    objectName: \"list\"\n"
                 "    required property QtObject navigator\n"
                 "    contentHeight: rows.height\n"
                 "    Column { id: rows; Repeater { model: 40; Button { objectName: \"row\" + index; text: \"Row \" + index; height: 60 } } }\n"
                 "}\n",
                 QUrl());
    QQmlComponent detail(&m_harness->engine());
    detail.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                   "Item { required property QtObject navigator; property string genre\n"
                   "    Button { objectName: \"detailButton\"; text: \"Play\" } }\n",
                   QUrl());
    QVERIFY2(list.isReady() && detail.isReady(), qPrintable(list.errorString() + detail.errorString()));
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&list)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&detail)}});
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    auto *page = stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>();
    QVERIFY(page && page->objectName() == QLatin1String("list"));
    QQuickItem *row = findItem(page, QStringLiteral("row20"));
    QVERIFY(row);
    page->setProperty("contentY", 1000.0);
    row->forceActiveFocus();
    QVERIFY(row->hasActiveFocus());

    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Gospel")));
    auto *top = stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>();
    QVERIFY(top && top != page);
    // The user moves on the page over it.
    findItem(top, QStringLiteral("detailButton"))->forceActiveFocus();
    QVERIFY(!row->hasActiveFocus());

    model()->pop(int(MacSidebarItem::Songs));
    QTRY_COMPARE(stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>(), page);
    QCOMPARE(page->property("contentY").toReal(), 1000.0);
    QTRY_VERIFY(row->hasActiveFocus());
    QCOMPARE(m_harness->window().activeFocusItem(), row);
    m_harness.reset();
}

// A section's stack is made when the section is first shown; from then on it stays, so leaving the
// section and coming back finds the very pages the user left, scrolled where they were.
void RootViewTest::aSectionKeepsItsPagesAndPlaceAcrossSwitches()
{
    QQmlComponent list(&m_harness->engine());
    list.setData("import QtQuick\n"
                 "Flickable {\n"
                 "    required property QtObject navigator\n"
                 "    contentHeight: 4000\n"
                 "}\n",
                 QUrl());
    QQmlComponent detail(&m_harness->engine());
    detail.setData("import QtQuick\n"
                   "Flickable { required property QtObject navigator; property string genre; contentHeight: 4000 }\n",
                   QUrl());
    QVERIFY2(list.isReady() && detail.isReady(), qPrintable(list.errorString() + detail.errorString()));
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&list)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&detail)}});
    const auto top = [this] { return stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>(); };

    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QPointer<QQuickItem> first = top();
    QVERIFY(first);
    first->setProperty("contentY", 1000.0);
    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Gospel")));
    QPointer<QQuickItem> gospel = top();
    QVERIFY(gospel && gospel != first);
    gospel->setProperty("contentY", 700.0);

    // Away and back, twice, through a section made on the way.
    for (MacSidebarItem away : {MacSidebarItem::News, MacSidebarItem::Home}) {
        model()->setSelectedSidebar(int(away));
        QVERIFY(stack(away)->isVisible());
        QVERIFY(stack(MacSidebarItem::Songs) && !stack(MacSidebarItem::Songs)->isVisible());
        model()->setSelectedSidebar(int(MacSidebarItem::Songs));
        QCOMPARE(top(), gospel.data());
        QCOMPARE(gospel->property("contentY").toReal(), 700.0);
    }
    model()->pop(int(MacSidebarItem::Songs));
    QTRY_COMPARE(top(), first.data());
    QCOMPARE(first->property("contentY").toReal(), 1000.0);
    m_harness.reset();
}

// A page that asks for it runs up behind the toolbar, which floats over it with the back button on
// a 36-point dark disc; the strip still drags the window. Other pages start under the toolbar.
void RootViewTest::aPageCanRunUpBehindTheToolbar()
{
    QQmlComponent page(&m_harness->engine());
    page.setData("import QtQuick\n"
                 "Rectangle {\n"
                 "    required property QtObject navigator\n"
                 "    property bool isOnScreen: false\n"
                 "    property string genre: \"\"\n"
                 "    readonly property bool reachesUnderToolbar: genre === \"Cover\"\n"
                 "    color: \"red\"\n"
                 "}\n",
                 QUrl());
    QVERIFY2(page.isReady(), qPrintable(page.errorString()));
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&page)}});
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    const auto top = [this] { return stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>(); };
    auto *back = findItem(m_rootView, QStringLiteral("backButton"));
    auto *disc = findItem(m_rootView, QStringLiteral("backButtonDisc"));
    auto *bandDrag = findItem(m_rootView, QStringLiteral("toolbarDragArea"));
    QVERIFY(back);
    QVERIFY(disc);
    QVERIFY(bandDrag);

    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Cover")));
    QTRY_COMPARE(top()->property("genre").toString(), QStringLiteral("Cover"));
    QTRY_COMPARE(top()->mapToScene(QPointF(0, 0)).y(), 0.0);
    QVERIFY(back->isVisible());
    QVERIFY(disc->isVisible());
    QCOMPARE(QSizeF(back->width(), back->height()), QSizeF(36, 36));
    QCOMPARE(disc->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.4));
    QVERIFY(bandDrag->isVisible());
    QCOMPARE(bandDrag->height(), 52.0);
    // The toolbar draws over the page: the disc darkens the page's red where it stands.
    const QImage picture = m_harness->window().grabWindow();
    const QPoint discEdge = back->mapToScene(QPointF(3, 18)).toPoint();
    const QColor overPage = picture.pixelColor(discEdge);
    QVERIFY2(overPage.red() > 100 && overPage.red() < 200 && overPage.green() < 30, qPrintable(overPage.name()));

    // A page that does not ask starts under the toolbar, the back button bare.
    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Plain")));
    QTRY_COMPARE(top()->property("genre").toString(), QStringLiteral("Plain"));
    QTRY_COMPARE(top()->mapToScene(QPointF(0, 0)).y(), 52.0);
    QVERIFY(!disc->isVisible());
    QVERIFY(back->width() < 36);
    QVERIFY(!bandDrag->isVisible());
}

QTEST_MAIN(RootViewTest)

// The app compiles its pages in the background after the first frame: a page asked for before its
// file is compiled opens at once all the same, as a section's first page and as a pushed page.
void RootViewTest::aPageStillCompilingOpensAtOnce()
{
    // The page imports a folder whose qmldir comes from a server the test holds, so it is still
    // compiling when asked for however quickly the loader's thread runs. The server has a thread
    // of its own: the view finishes the page on this thread, which waits for that answer.
    QThread serverThread;
    serverThread.start();
    auto *server = new FixtureServer;
    // It lists a type the page never uses: a remote folder whose qmldir lists none counts as missing.
    server->respond("GET", QStringLiteral("/held/qmldir"), FixtureResponse::ok("Unused 1.0 Unused.qml\n", "text/plain"));
    server->holdAnswers();
    const QByteArray heldFolder = server->url("/held/").toEncoded();
    server->moveToThread(&serverThread);
    const auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    const auto heldAnswers = [server] {
        int held = 0;
        QMetaObject::invokeMethod(server, [&] { held = server->heldAnswerCount(); }, Qt::BlockingQueuedConnection);
        return held;
    };

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("LatePage.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\n"
               "import \"" + heldFolder + "\"\n"
               "Item {\n"
               "    objectName: \"latePage\"\n"
               "    required property QtObject navigator\n"
               "    property bool isOnScreen: false\n"
               "    property string genre: \"\"\n"
               "}\n");
    file.close();
    QQmlComponent page(&m_harness->engine(), QUrl::fromLocalFile(file.fileName()), QQmlComponent::Asynchronous);
    QTRY_COMPARE_WITH_TIMEOUT(heldAnswers(), 1, 30000);
    QCOMPARE(page.status(), QQmlComponent::Loading);

    // Once the answer goes, the loader's thread may finish the page at any moment; the component
    // learns of it only on this thread's event loop, which does not turn before the view asks.
    QMetaObject::invokeMethod(server, [server] { server->releaseAnswers(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(page.status(), QQmlComponent::Loading);

    const auto top = [this](MacSidebarItem section) {
        return stack(section)->property("currentItem").value<QQuickItem *>();
    };
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&page)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&page)}});
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QQuickItem *songs = top(MacSidebarItem::Songs);
    QVERIFY(songs);
    QCOMPARE(songs->objectName(), QStringLiteral("latePage"));
    QVERIFY(songs->property("navigator").value<QObject *>());
    QVERIFY(songs->property("isOnScreen").toBool());

    model()->push(int(MacSidebarItem::Songs), MacRootViewModel::genreRoute(QStringLiteral("Gospel")));
    QQuickItem *gospel = top(MacSidebarItem::Songs);
    QVERIFY(gospel && gospel != songs);
    QCOMPARE(gospel->property("genre").toString(), QStringLiteral("Gospel"));
    QVERIFY(gospel->property("isOnScreen").toBool());
    QVERIFY(!songs->property("isOnScreen").toBool());
    // The component the app handed over completes too, for the pages made from it later.
    QTRY_COMPARE(page.status(), QQmlComponent::Ready);
    m_harness.reset();
}

void RootViewTest::theFocusShowsHowItCame_data()
{
    QTest::addColumn<bool>("openByKeyboard");
    QTest::addColumn<bool>("loadsLater");
    QTest::addColumn<bool>("backByKeyboard");
    QTest::addRow("clicked, Back clicked") << false << false << false;
    QTest::addRow("clicked, Escape") << false << false << true;
    QTest::addRow("Space, Back clicked") << true << false << false;
    QTest::addRow("Space, Escape") << true << false << true;
    QTest::addRow("clicked, a key pressed while it loads") << false << true << true;
    QTest::addRow("Space, a click while it loads") << true << true << false;
}

// A page opened from a row takes the focus on its first control, ringed only when it was opened
// from the keyboard, even when the page has its control only later and the user pressed something
// else meanwhile. Going back puts the focus on the row, ringed only when the way back was a key.
void RootViewTest::theFocusShowsHowItCame()
{
    QFETCH(bool, openByKeyboard);
    QFETCH(bool, loadsLater);
    QFETCH(bool, backByKeyboard);
    QQmlComponent list(&m_harness->engine());
    list.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                 "Column {\n"
                 "    id: list\n"
                 "    required property QtObject navigator\n"
                 "    Repeater { model: 3; Button { objectName: \"row\" + index; text: \"Row \" + index\n"
                 "        onClicked: list.navigator.push({ kind: \"genre\", value: text }) } }\n"
                 "}\n",
                 QUrl());
    QQmlComponent detail(&m_harness->engine());
    detail.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                   "Item { required property QtObject navigator; property string genre; property bool loaded: true\n"
                   "    Button { objectName: \"play\"; text: \"Play\"; visible: parent.loaded } }\n",
                   QUrl());
    QVERIFY2(list.isReady() && detail.isReady(), qPrintable(list.errorString() + detail.errorString()));
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&list)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&detail)}});
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QQuickWindow &window = m_harness->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto top = [this] { return stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>(); };
    QQuickItem *page = top();
    QQuickItem *row = findItem(page, QStringLiteral("row1"));
    QVERIFY(row);
    const auto ringed = [](QQuickItem *item) { return item->property("visualFocus").toBool(); };
    const auto clickOn = [&window](QQuickItem *item) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
    };

    // The row was reached by Tab before; a click on it still opens the page without a ring.
    findItem(page, QStringLiteral("row0"))->forceActiveFocus(Qt::TabFocusReason);
    if (loadsLater) {
        // The page comes with its control hidden, as while its content loads.
        detail.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                       "Item { required property QtObject navigator; property string genre; property bool loaded: false\n"
                       "    Button { objectName: \"play\"; text: \"Play\"; visible: parent.loaded } }\n",
                       QUrl());
        QVERIFY2(detail.isReady(), qPrintable(detail.errorString()));
    }
    if (openByKeyboard) {
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Space);
    } else {
        clickOn(row);
    }
    QQuickItem *opened = nullptr;
    QTRY_VERIFY((opened = top()) && opened != page);
    QQuickItem *play = findItem(opened, QStringLiteral("play"));
    QVERIFY(play);
    if (loadsLater) {
        QVERIFY(!play->hasActiveFocus());
        // The other kind of input, which moves nothing, before the content comes in.
        if (openByKeyboard)
            QTest::mouseClick(&window, Qt::LeftButton, {}, opened->mapToScene(QPointF(300, 300)).toPoint());
        else
            QTest::keyClick(&window, Qt::Key_Shift);
        opened->setProperty("loaded", true);
    }
    QTRY_VERIFY(play->hasActiveFocus());
    QCOMPARE(ringed(play), openByKeyboard);

    if (backByKeyboard)
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        clickOn(findItem(m_rootView, QStringLiteral("backButton")));
    QTRY_COMPARE(top(), page);
    QTRY_COMPARE(window.activeFocusItem(), row);
    QCOMPARE(ringed(row), backByKeyboard);
    m_harness.reset();
}

void RootViewTest::theWayBackIsHeardOnlyOnTheRow_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("fromToolbar");
    QTest::addRow("Back") << false << true;
    QTest::addRow("Escape") << true << false;
    QTest::addRow("Escape on the toolbar") << true << true;
}

// A page that makes its rows again as it comes back on top (a list reloaded, a grid rebuilt): the
// way back by the keyboard, Escape or the toolbar's Back, lands on the row the page was opened
// from, and that row is all a screen reader hears of: no unnamed pane of the stack before it, no
// Back left holding the focus as it hides. Escape goes back from the toolbar as from the page.
void RootViewTest::theWayBackIsHeardOnlyOnTheRow()
{
    QFETCH(bool, byEscape);
    QFETCH(bool, fromToolbar);
    QQmlComponent list(&m_harness->engine());
    list.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Basic\n"
                 "Column {\n"
                 "    id: list\n"
                 "    required property QtObject navigator\n"
                 "    Repeater { model: list.StackView.status === StackView.Active ? 3 : 0\n"
                 "        Button { objectName: \"row\"; text: \"Row \" + index; Accessible.name: text\n"
                 "            onClicked: list.navigator.push({ kind: \"genre\", value: text }) } }\n"
                 "}\n",
                 QUrl());
    QQmlComponent detail(&m_harness->engine());
    detail.setData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                   "Item { required property QtObject navigator; property string genre\n"
                   "    Button { objectName: \"play\"; text: \"Play\"; Accessible.name: text } }\n",
                   QUrl());
    QVERIFY2(list.isReady() && detail.isReady(), qPrintable(list.errorString() + detail.errorString()));
    m_rootView->setProperty("sectionPages", QVariantMap{{QStringLiteral("Songs"), QVariant::fromValue(&list)}});
    m_rootView->setProperty("destinationPages", QVariantMap{{QStringLiteral("genre"), QVariant::fromValue(&detail)}});
    model()->setSelectedSidebar(int(MacSidebarItem::Songs));
    QQuickWindow &window = m_harness->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto top = [this] { return stack(MacSidebarItem::Songs)->property("currentItem").value<QQuickItem *>(); };
    QQuickItem *page = top();
    const auto rowNamed = [&page](const QString &name) -> QQuickItem * {
        for (QQuickItem *row : page->childItems()) {
            if (row->objectName() == u"row" && row->property("text").toString() == name)
                return row;
        }
        return nullptr;
    };
    QTRY_VERIFY(rowNamed(QStringLiteral("Row 1")));
    rowNamed(QStringLiteral("Row 1"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Space);
    QQuickItem *opened = nullptr;
    QTRY_VERIFY((opened = top()) && opened != page);
    QTRY_COMPARE(window.activeFocusItem(), findItem(opened, QStringLiteral("play")));
    QTRY_VERIFY(!rowNamed(QStringLiteral("Row 1")));

    QQuickItem *back = findItem(m_rootView, QStringLiteral("backButton"));
    if (fromToolbar)
        back->forceActiveFocus(Qt::BacktabFocusReason);
    FocusEventLog heard;
    QTest::keyClick(&window, byEscape ? Qt::Key_Escape : Qt::Key_Return);
    QTRY_COMPARE(top(), page);
    QTRY_VERIFY(rowNamed(QStringLiteral("Row 1")));
    QTRY_COMPARE(window.activeFocusItem(), rowNamed(QStringLiteral("Row 1")));
    QVERIFY(window.activeFocusItem()->property("visualFocus").toBool());
    QVERIFY2(heard.names() == QStringList{"Row 1"}, qPrintable(heard.describe()));
    m_harness.reset();
}

void RootViewTest::theAccountButtonSaysEachThingOnce_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // "Log In" and its tooltip "Sign In" mean one thing: a screen reader says it once.
    QTest::addRow("signed out") << false << "Log In" << "";
    QTest::addRow("signed in, no picture") << true << "Profile" << "Profile & Account";
}

void RootViewTest::theAccountButtonSaysEachThingOnce()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QAccessible::setActive(true);
    m_rootView->setProperty("isSignedIn", signedIn);
    QQuickItem *button = findItem(m_rootView, QStringLiteral("accountButton"));
    QVERIFY(button);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    m_harness.reset();
}

void RootViewTest::aClickInTheSidebarTakesTheFocusFromTheRing_data()
{
    QTest::addColumn<QString>("ringed");
    QTest::addRow("the Home row") << "Home";
    QTest::addRow("the brand header") << "brandHeader";
}

// Tab puts the ring on one of the sidebar's Home controls; a click on Stations opens Stations and
// takes the focus there without a ring, so Tab goes on from where the user clicked.
void RootViewTest::aClickInTheSidebarTakesTheFocusFromTheRing()
{
    QFETCH(QString, ringed);
    QQuickWindow &window = m_harness->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQuickItem *sidebar = findItem(m_rootView, QStringLiteral("sidebar"));
    QVERIFY(sidebar);
    const std::function<QQuickItem *(QQuickItem *, MacSidebarItem)> rowIn = [&rowIn](QQuickItem *under, MacSidebarItem item) {
        for (QQuickItem *child : under->childItems()) {
            if (child->property("systemImage").isValid() && child->property("item").toInt() == int(item))
                return child;
            if (QQuickItem *found = rowIn(child, item))
                return found;
        }
        return static_cast<QQuickItem *>(nullptr);
    };
    const auto row = [&](MacSidebarItem item) { return rowIn(sidebar, item); };
    QQuickItem *target = ringed == u"Home" ? row(MacSidebarItem::Home) : findItem(sidebar, ringed);
    QQuickItem *stations = row(MacSidebarItem::Stations);
    QVERIFY(target && stations);
    const auto ringShown = [](QQuickItem *item) {
        auto *ring = item->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    };

    for (int presses = 0; presses < 40 && window.activeFocusItem() != target; ++presses)
        QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), target);
    QVERIFY(ringShown(target));

    QTest::mouseClick(&window, Qt::LeftButton, {}, stations->mapToScene({40, 10}).toPoint());
    QCOMPARE(model()->selectedSidebar(), int(MacSidebarItem::Stations));
    QVERIFY(!ringShown(target));
    QCOMPARE(window.activeFocusItem(), stations);
    QVERIFY(!ringShown(stations));

    QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(window.activeFocusItem(), row(MacSidebarItem::Releases));
    QVERIFY(ringShown(row(MacSidebarItem::Releases)));
    m_harness.reset();
}

#include "tst_rootview.moc"

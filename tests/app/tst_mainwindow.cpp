#include "AppConfiguration.h"
#include "AppQmlModules.h"
#include "DownloadManager.h"
#include "ImageCache.h"
#include "MacSidebarItem.h"
#include "MacWindowManager.h"
#include "MusicLibrary.h"
#include "QmlHarness.h"
#include "TunoraApp.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <functional>

using namespace tunora;
using namespace tunora::test;

Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

// Nothing listens there: the launch loads fail at once and stay on this machine.
AppConfiguration unreachableBackend()
{
    return AppConfiguration::live(
        QJsonObject{{"SupabaseHost", "127.0.0.1:1"}, {"SupabasePublishableKey", "pk-1"}});
}

// The window as main() loads it; null unless it made exactly one window.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tunora/App/Main.qml")));
    return engine.rootObjects().size() == 1 ? qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()) : nullptr;
}

// The shell, made once the window has drawn its first frame; null if it never comes.
QQuickItem *waitForShell(QQuickWindow *window)
{
    QQuickItem *rootView = nullptr;
    const bool made = QTest::qWaitFor([&] {
        rootView = window->findChild<QQuickItem *>(QStringLiteral("rootView"));
        return rootView != nullptr;
    });
    return made ? rootView : nullptr;
}

// The first item below `root` in the visual tree (where a Repeater's items are) that `matches`.
QQuickItem *findVisualItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    for (QQuickItem *child : root->childItems()) {
        if (matches(child))
            return child;
        if (QQuickItem *found = findVisualItem(child, matches))
            return found;
    }
    return nullptr;
}

} // namespace

// The app's main window as main() opens it: it loads without a single warning, at its default
// size, and draws the shell.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("TUNORA_AUDIO_OUTPUT", "null"); }
    void opensTheShellWithoutWarnings();
    void viewsReachTheAppsObjects();
    void everyPlaceOpensTheAppsPages();
    void sidebarShowsWholeRows_data();
    void sidebarShowsWholeRows();
    void servicesAndAnswersWaitForTheFirstFrame_data();
    void servicesAndAnswersWaitForTheFirstFrame();
    void mediaControlsStartForAWindowNeverShown();
};

void MainWindowTest::opensTheShellWithoutWarnings()
{
    WarningCollector warnings;
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(1180, 720));
    QCOMPARE(window->minimumSize(), QSize(960, 600));
    // The root view draws the title bar.
    QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
    // The window draws its first frame without waiting for the shell: it is made after that frame.
    bool shellBeforeTheFrame = false;
    connect(window, &QQuickWindow::frameSwapped, this, [&] {
        if (window->findChild<QQuickItem *>(QStringLiteral("rootView")))
            shellBeforeTheFrame = true;
        disconnect(window, &QQuickWindow::frameSwapped, this, nullptr);
    }, Qt::DirectConnection);
    QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("rootView")));
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto *rootView = waitForShell(window);
    QVERIFY(rootView);
    QVERIFY(!shellBeforeTheFrame);
    QCOMPARE(rootView->size(), QSizeF(1180, 720));
    // A guest's start makes no onboarding overlay: they ask something of a signed-in user only.
    for (const char *slot : {"requireNameDialogLoader", "newsletterConsentPromptLoader"}) {
        auto *loader = window->findChild<QQuickItem *>(QLatin1String(slot));
        QVERIFY2(loader, slot);
        QVERIFY2(loader->property("source").toUrl().isEmpty(), slot);
    }

    const QImage picture = window->grabWindow();
    QCOMPARE(picture.size(), QSize(1180, 720) * window->devicePixelRatio());
    // For a look at the result: TUNORA_SCREENSHOT=<file.png>.
    if (const QString file = qEnvironmentVariable("TUNORA_SCREENSHOT"); !file.isEmpty())
        picture.save(file);
    // The sidebar's rows, the header and the section title draw on the dark background.
    QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 2000, "the window is blank");

    // The window menu's About opens the panel with this build's release.
    auto *about = window->findChild<QObject *>(QStringLiteral("aboutPanel"));
    QVERIFY(about);
    QVERIFY(QMetaObject::invokeMethod(rootView, "aboutRequested"));
    QTRY_VERIFY(about->property("opened").toBool());
    auto *version = window->findChild<QQuickItem *>(QStringLiteral("aboutVersion"));
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), QStringLiteral("Version ") + TunoraApp::version());
    QVERIFY(!TunoraApp::version().isEmpty());

    // The launch loads ran: home, stations, events and news each tried a backend this test does not
    // configure.
    QTRY_COMPARE(app.library().state().status(), LoadState::Status::Failed);
    QTRY_COMPARE(app.library().stationsState().status(), LoadState::Status::Failed);
    QTRY_COMPARE(app.library().eventsState().status(), LoadState::Status::Failed);
    QTRY_COMPARE(app.library().newsState().status(), LoadState::Status::Failed);
    // The desktop's quit key closes the window, as its close button does.
    QVERIFY(window->isVisible());
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window->isVisible());

    const QStringList messages = warnings.take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void MainWindowTest::viewsReachTheAppsObjects()
{
    WarningCollector warnings;
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Tunora.App\nimport Tunora.Downloads\nimport Tunora.Shell\n"
                      "QtObject { property var downloads: DownloadManager; property var pictures: ImageCache\n"
                      "    property var library: TunoraApp.library; property var windows: MacWindowManager }\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("downloads").value<QObject *>(), &app.downloads());
    QCOMPARE(object->property("pictures").value<QObject *>(), &app.imageCache());
    QCOMPARE(object->property("library").value<QObject *>(), &app.library());
    // The views and the C++ side drive one window manager.
    QCOMPARE(object->property("windows").value<QObject *>(), &MacWindowManager::shared());
    object.reset();

    const QStringList messages = warnings.take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// Every section's stack and the profile the account sheets show open a navigation value on the
// app's own page for its kind: a map that misses one would show a placeholder instead.
void MainWindowTest::everyPlaceOpensTheAppsPages()
{
    struct Destination {
        const char *kind;
        const char *value;
        const char *page;
    };
    const Destination destinations[] = {
        {"genre", "Gospel", "genreSongsView"},  {"song", "a-song", "songDetailView"},
        {"artist", "an-artist", "artistDetailView"}, {"station", "a-station", "stationDetailView"},
        {"event", "an-event", "eventDetailView"},
    };
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    QVERIFY(window);
    auto *rootView = waitForShell(window);
    QVERIFY(rootView);
    auto *rootModel = rootView->property("model").value<QObject *>();
    QVERIFY(rootModel);

    // Every section hands its stack the same pages; a stack is made when its section is shown.
    QList<QQuickItem *> stacks;
    for (MacSidebarItem item : allMacSidebarItems()) {
        QVERIFY(rootModel->setProperty("selectedSidebar", int(item)));
        QQuickItem *stack = findItem(rootView, QStringLiteral("stack:") + rawValue(item));
        QVERIFY2(stack, qPrintable(rawValue(item)));
        stacks.append(stack);
    }
    QVERIFY(stacks.size() >= 13);
    QVERIFY(rootModel->setProperty("selectedSidebar", int(MacSidebarItem::Home)));
    // Home's links ("Explore Lyrics", "See all") select their section from Home's own file.
    QQuickItem *homePage = findItem(rootView, QStringLiteral("macHomeView"));
    QVERIFY(homePage);
    QVERIFY(QMetaObject::invokeMethod(homePage, "selectSidebar", Q_ARG(int, int(MacSidebarItem::Releases))));
    QCOMPARE(rootModel->property("selectedSidebar").toInt(), int(MacSidebarItem::Releases));
    QVERIFY(rootModel->setProperty("selectedSidebar", int(MacSidebarItem::Home)));
    // The pages other than Home come once the window has drawn.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (QQuickItem *stack : std::as_const(stacks)) {
        for (const Destination &destination : destinations)
            QTRY_VERIFY2(qobject_cast<QQmlComponent *>(stack->property("destinationPages").toMap()
                                                           .value(QLatin1String(destination.kind)).value<QObject *>()),
                         qPrintable(stack->objectName() + QLatin1Char(' ') + QLatin1String(destination.kind)));
    }

    // Pushed onto a section, each kind makes its page.
    QQuickItem *home = findItem(rootView, QStringLiteral("stack:Home"));
    QVERIFY(home);
    const int homeItem = home->property("item").toInt();
    for (const Destination &destination : destinations) {
        QVERIFY(QMetaObject::invokeMethod(rootModel, "push", Q_ARG(int, homeItem),
                                          Q_ARG(QVariantMap, (QVariantMap{{"kind", destination.kind},
                                                                          {"value", destination.value}}))));
        auto *page = home->property("currentItem").value<QQuickItem *>();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QLatin1String(destination.page));
    }

    // The account sheets and the sign-in pages show one profile, which opens the same pages.
    auto *accountSheet = window->findChild<QObject *>(QStringLiteral("accountSheet"));
    auto *playbackSheet = window->findChild<QObject *>(QStringLiteral("playbackAuthenticationSheet"));
    QVERIFY(accountSheet && playbackSheet);
    auto *profilePage = accountSheet->property("profilePage").value<QQmlComponent *>();
    QVERIFY(profilePage);
    QCOMPARE(playbackSheet->property("profilePage").value<QQmlComponent *>(), profilePage);
    QTRY_COMPARE(profilePage->status(), QQmlComponent::Ready);
    // The sign-in view, compiled once the window is drawn, opens in the app's own sheet.
    QVERIFY(QMetaObject::invokeMethod(accountSheet, "open"));
    QTRY_VERIFY(accountSheet->property("opened").toBool());
    QTRY_VERIFY(findItem(accountSheet->property("contentItem").value<QQuickItem *>(), QStringLiteral("subtitle")));
    std::unique_ptr<QObject> created(profilePage->create(profilePage->creationContext()));
    auto *profile = qobject_cast<QQuickItem *>(created.get());
    QVERIFY2(profile, qPrintable(profilePage->errorString()));
    profile->setParentItem(window->contentItem());
    auto *profileStack = profile->findChild<QQuickItem *>(QStringLiteral("profileStack"));
    QVERIFY(profileStack);
    for (const Destination &destination : destinations) {
        QVERIFY(QMetaObject::invokeMethod(profile, "open", Q_ARG(QVariant, destination.kind),
                                          Q_ARG(QVariant, QStringLiteral("Title")), Q_ARG(QVariant, destination.value)));
        auto *page = profileStack->property("currentItem").value<QQuickItem *>();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QLatin1String(destination.page));
    }
}

void MainWindowTest::sidebarShowsWholeRows_data()
{
    QTest::addColumn<bool>("smallest");
    QTest::newRow("first size") << false;
    QTest::newRow("smallest size") << true;
}

// Between the header and the mini player the sidebar shows whole rows: at the window's first
// size and at its smallest, at rest and wherever Tab has scrolled it, a row is shown whole or
// not at all, and the rows left out are reached by scrolling.
void MainWindowTest::sidebarShowsWholeRows()
{
    QFETCH(bool, smallest);
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *rootView = waitForShell(window);
    QVERIFY(rootView);
    if (smallest)
        window->resize(window->minimumSize());
    const QSizeF size = smallest ? QSizeF(960, 600) : QSizeF(1180, 720);
    QTRY_COMPARE(rootView->size(), size);

    auto *sidebar = findItem(rootView, QStringLiteral("sidebar"));
    QVERIFY(sidebar);
    auto *area = findItem(sidebar, QStringLiteral("rows"));
    QVERIFY(area);
    // The mini player stands at the foot, with its own height.
    auto *player = findItem(sidebar, QStringLiteral("miniPlayer"));
    QVERIFY(player);
    QTRY_VERIFY(player->height() > 100);
    QList<QQuickItem *> rows;
    for (const QString &title : {"Search", "Home", "Songs", "Stations", "Releases", "News", "Events", "Artists",
                                 "Likes", "Playlists", "History", "Saves", "Following"}) {
        QQuickItem *row = findVisualItem(sidebar, [&](QQuickItem *item) {
            return item->property("systemImage").isValid() && item->property("title").toString() == title;
        });
        QVERIFY2(row, qPrintable(title));
        rows.append(row);
    }
    // How much of a row the sidebar shows: its height within the scrolling area, which ends
    // above the line over the mini player.
    const auto shownHeight = [&](QQuickItem *row) {
        const QRectF inArea = row->mapRectToItem(area, QRectF(0, 0, row->width(), row->height()));
        const QRectF shown = inArea.intersected(QRectF(0, 0, area->width(), area->height()));
        return shown.isEmpty() ? 0.0 : shown.height();
    };
    // Once the rows are placed, one under another.
    QTRY_VERIFY(rows.last()->mapToItem(area, {0, 0}).y() > rows.first()->mapToItem(area, {0, 0}).y());
    QVERIFY(area->mapToScene({0, area->height()}).y() <= player->mapToScene({0, 0}).y());
    const auto wholeOrNone = [&](const QString &when) {
        QStringList cut;
        int whole = 0;
        for (QQuickItem *row : std::as_const(rows)) {
            const qreal shown = shownHeight(row);
            if (qAbs(shown - row->height()) < 0.5)
                ++whole;
            else if (shown > 0.5)
                cut.append(QStringLiteral("%1 (%2 of %3)").arg(row->property("title").toString()).arg(shown).arg(row->height()));
        }
        return cut.isEmpty() && whole > 0 ? QString() : when + QStringLiteral(": ") + cut.join(QStringLiteral(", "));
    };
    QString fault = wholeOrNone(QStringLiteral("at rest"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Thirteen rows do not fit either size: the others lie below, to scroll to.
    QVERIFY2(shownHeight(rows.last()) == 0,
             qPrintable(QStringLiteral("rows from %1, %2 high, over the player at %3, %4 high")
                            .arg(area->mapToScene({0, 0}).y()).arg(area->height())
                            .arg(player->mapToScene({0, 0}).y()).arg(player->height())));
    QVERIFY(area->property("contentHeight").toReal() > area->height());

    // A wheel's notch and a touchpad's small moves scroll by whole rows.
    const QPointF overRows = area->mapToScene({area->width() / 2, area->height() / 2});
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(overRows, overRows, pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    };
    const qreal pitch = rows.at(1)->mapToItem(area, {0, 0}).y() - rows.at(0)->mapToItem(area, {0, 0}).y();
    wheel({}, {0, -120});
    QCOMPARE(area->property("contentY").toReal(), pitch);
    for (int i = 0; i < 3; ++i)
        wheel({0, -int(pitch / 3) - 1}, {0, -40});
    QCOMPARE(area->property("contentY").toReal(), 2 * pitch);
    fault = wholeOrNone(QStringLiteral("after the wheel"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    wheel({}, {0, 240});
    QCOMPARE(area->property("contentY").toReal(), 0.0);

    // Tab walks the rows: the focused one scrolls whole into view, and every row shown stays whole.
    auto *header = findItem(sidebar, QStringLiteral("brandHeader"));
    QVERIFY(header);
    header->forceActiveFocus(Qt::TabFocusReason);
    for (QQuickItem *row : std::as_const(rows)) {
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), row);
        QTRY_COMPARE(shownHeight(row), row->height());
        fault = wholeOrNone(QStringLiteral("at ") + row->property("title").toString());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // And back up to the first.
    for (qsizetype i = rows.size() - 2; i >= 0; --i) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(window->activeFocusItem(), rows.at(i));
        QTRY_COMPARE(shownHeight(rows.at(i)), rows.at(i)->height());
        fault = wholeOrNone(QStringLiteral("back at ") + rows.at(i)->property("title").toString());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void MainWindowTest::servicesAndAnswersWaitForTheFirstFrame_data()
{
    QTest::addColumn<std::chrono::milliseconds>("settle");
    QTest::newRow("started once settled") << std::chrono::milliseconds(0);
    // An hour: the released answers land while the services still wait.
    QTest::newRow("waiting to settle") << std::chrono::milliseconds(std::chrono::hours(1));
}

// The desktop's media controls are not needed to draw the window or its first page: they join the
// bus a while after the first frame, not with the answers it released. Nor is the catalogue built
// into the window before then: the unreachable backend answers (with a failure) sooner than the
// window draws, and the answer lands only after the frame.
void MainWindowTest::servicesAndAnswersWaitForTheFirstFrame()
{
    QFETCH(std::chrono::milliseconds, settle);
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine);
    QVERIFY(window);

    std::atomic<bool> drawn = false;
    connect(window, &QQuickWindow::frameSwapped, this, [&drawn] { drawn = true; }, Qt::DirectConnection);
    bool answeredBeforeTheFrame = false;
    MusicLibrary &library = app.library();
    connect(&library, &MusicLibrary::stateChanged, this, [&] {
        if (library.state().status() != LoadState::Status::Loading && !drawn)
            answeredBeforeTheFrame = true;
    });
    app.startServicesAfterFirstFrame(*window, std::chrono::hours(1), settle);
    QVERIFY(!app.hasMediaControls());
    QTRY_COMPARE(library.state().status(), LoadState::Status::Failed);
    QVERIFY(drawn);
    QVERIFY(!answeredBeforeTheFrame);
    if (settle > std::chrono::minutes(1))
        QVERIFY(!app.hasMediaControls());
    else
        QTRY_VERIFY(app.hasMediaControls());
    disconnect(window, &QQuickWindow::frameSwapped, this, nullptr);
}

void MainWindowTest::mediaControlsStartForAWindowNeverShown()
{
    QTemporaryDir folder;
    TunoraApp app(unreachableBackend(), {folder.filePath("pictures"), folder.filePath("downloads"), folder.filePath("defaults.json")});
    QQuickWindow hidden;
    app.startServicesAfterFirstFrame(hidden, std::chrono::milliseconds(0));
    QVERIFY(!app.hasMediaControls());
    QTRY_VERIFY(app.hasMediaControls());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

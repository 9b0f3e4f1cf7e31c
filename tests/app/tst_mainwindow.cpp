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

#include <atomic>
#include <chrono>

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

#include "MacWindowManager.h"
#include "QmlHarness.h"
#include "SkipMissing.h"
#include "WindowAccessor.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

constexpr QSize unbounded{(1 << 24) - 1, (1 << 24) - 1};

std::unique_ptr<QQuickWindow> standardWindow(const QRect &frame)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(QColor(22, 21, 26));
    window->setMinimumSize(QSize(400, 300));
    window->setGeometry(frame);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("The window was never shown");
    return window;
}

// The way a user moves or resizes the window: the server reports the new frame.
void userMoves(QWindow &window, const QRect &frame)
{
    window.setGeometry(frame);
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), frame, 5000);
}

// The running frame animation, held still: the test moves it to chosen points, whatever the
// machine's speed.
class HeldFrameAnimation {
public:
    explicit HeldFrameAnimation(MacWindowManager &manager)
    {
        // Stopped ones wait for their deferred deletion beside it.
        for (QVariantAnimation *animation : manager.findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running)
                m_animation = animation;
        }
        if (m_animation)
            m_animation->pause();
    }
    bool isValid() const { return m_animation; }
    void moveTo(int milliseconds)
    {
        if (m_animation)
            m_animation->setCurrentTime(milliseconds);
    }

private:
    QPointer<QVariantAnimation> m_animation;
};

bool strictlyBetween(int value, int a, int b)
{
    return value > std::min(a, b) && value < std::max(a, b);
}

} // namespace

// The main window's two forms on a real X server (Xvfb, 1920 by 1080, no window manager):
// the floating mini window and the standard window it returns to.
class WindowManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultStandardFrame_data();
    void defaultStandardFrame();
    void attachRecordsOnlyStandardFrames_data();
    void attachRecordsOnlyStandardFrames();
    void miniModeAndBackRestoresTheFrameTheUserGave_data();
    void miniModeAndBackRestoresTheFrameTheUserGave();
    void miniWindowKeepsInsideTheScreen_data();
    void miniWindowKeepsInsideTheScreen();
    void restoreWithoutMiniModeChangesNothing();
    void withNothingStandardSeenTheDefaultFrameComesBack();
    void aZoomedWindowBecomesTheMiniWindow();
    void frameChangesAreAnimated();
    void windowAccessorHandsItsWindowOver();
};

void WindowManagerTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        TUNORA_SKIP_MISSING("needs an X server (run under xvfb-run)");
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
    QVERIFY(MacWindowManager::canPlaceWindows());
}

void WindowManagerTest::defaultStandardFrame_data()
{
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<QRect>("frame");

    QTest::addRow("no screen") << MacWindowManager::visibleFrameWithoutScreen << QRect(130, 80, 1180, 740);
    QTest::addRow("full HD") << QRect(0, 0, 1920, 1080) << QRect(370, 170, 1180, 740);
    QTest::addRow("below a top panel") << QRect(0, 25, 1440, 875) << QRect(130, 92, 1180, 740);
    QTest::addRow("small screen") << QRect(0, 0, 800, 520) << QRect(30, 30, 740, 460);
}

void WindowManagerTest::defaultStandardFrame()
{
    QFETCH(QRect, visible);
    QFETCH(QRect, frame);
    QCOMPARE(MacWindowManager::defaultStandardFrame(visible), frame);
}

void WindowManagerTest::attachRecordsOnlyStandardFrames_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("recorded");

    QTest::addRow("standard") << QRect(100, 100, 1000, 700) << QRect(100, 100, 1000, 700);
    QTest::addRow("exactly 700 by 500") << QRect(100, 100, 700, 500) << QRect(100, 100, 700, 500);
    QTest::addRow("too narrow") << QRect(100, 100, 690, 800) << QRect(370, 170, 1180, 740);
    QTest::addRow("too low") << QRect(100, 100, 900, 499) << QRect(370, 170, 1180, 740);
}

void WindowManagerTest::attachRecordsOnlyStandardFrames()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, recorded);
    auto window = standardWindow(frame);
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    QCOMPARE(manager.lastStandardFrame(), std::optional(recorded));
}

void WindowManagerTest::miniModeAndBackRestoresTheFrameTheUserGave_data()
{
    QTest::addColumn<QRect>("userFrame");
    QTest::addColumn<QRect>("restored");

    QTest::addRow("a frame the window allows") << QRect(300, 200, 1000, 650) << QRect(300, 200, 1000, 650);
    // Standard-sized but under the 960 by 600 minimum the window gets back: it grows to it.
    QTest::addRow("smaller than the window's minimum") << QRect(300, 200, 900, 600) << QRect(300, 200, 960, 600);
}

void WindowManagerTest::miniModeAndBackRestoresTheFrameTheUserGave()
{
    QFETCH(QRect, userFrame);
    QFETCH(QRect, restored);

    auto window = standardWindow(QRect(200, 150, 1100, 700));
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    QCOMPARE(manager.lastStandardFrame(), std::optional(QRect(200, 150, 1100, 700)));

    userMoves(*window, userFrame);
    QTRY_COMPARE(manager.lastStandardFrame(), std::optional(userFrame));
    const Qt::WindowFlags standardFlags = window->flags();
    QSignalSpy miniMode(&manager, &MacWindowManager::isMiniModeChanged);

    // The mini card takes over the frame's top-right corner.
    manager.enterMiniMode(320, 320);
    const int right = userFrame.x() + userFrame.width();
    QTRY_COMPARE(window->geometry(), QRect(right - 320, userFrame.y(), 320, 320));
    QVERIFY(manager.isMiniMode());
    QCOMPARE(miniMode.size(), 1);
    QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window->color(), QColor(Qt::transparent));
    QCOMPARE(window->minimumSize(), QSize(320, 320));
    QCOMPARE(window->maximumSize(), QSize(320, 320));
    QVERIFY(!manager.toolbarVisible());
    QVERIFY(manager.movableByBackground());
    QVERIFY(!manager.standardWindowButtonsVisible());
    // The mini frames passing by are not standard frames.
    QCOMPARE(manager.lastStandardFrame(), std::optional(userFrame));

    // The compact bar, anchored at the mini window's own top-right corner.
    manager.enterMiniMode(320, 120);
    QTRY_COMPARE(window->geometry(), QRect(right - 320, userFrame.y(), 320, 120));
    // A flyout grows the card downwards from its top-left corner.
    manager.resizeMiniWindow(320, 640, true);
    QTRY_COMPARE(window->geometry(), QRect(right - 320, userFrame.y(), 320, 640));
    QCOMPARE(miniMode.size(), 1);

    manager.restoreStandardWindow();
    QTRY_COMPARE(window->geometry(), restored);
    QVERIFY(!manager.isMiniMode());
    QCOMPARE(miniMode.size(), 2);
    QCOMPARE(window->flags(), standardFlags);
    QCOMPARE(window->color(), QColor(22, 21, 26));
    QCOMPARE(window->minimumSize(), MacWindowManager::restoredMinimumSize);
    QCOMPARE(window->maximumSize(), unbounded);
    QVERIFY(manager.toolbarVisible());
    QVERIFY(!manager.movableByBackground());
    QVERIFY(manager.standardWindowButtonsVisible());
    // The frame it came back to is the one followed from now on.
    QTRY_COMPARE(manager.lastStandardFrame(), std::optional(restored));
}

void WindowManagerTest::miniWindowKeepsInsideTheScreen_data()
{
    QTest::addColumn<QRect>("standard");
    QTest::addColumn<QSize>("mini");
    QTest::addColumn<QSize>("grown");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QRect>("afterGrowing");
    QTest::addColumn<QRect>("restored");

    // Past the top-right corner of the screen: 20 points inside it.
    QTest::addRow("beyond the top right") << QRect(900, -60, 1100, 700) << QSize(320, 320) << QSize(320, 320)
                                          << QRect(1580, 20, 320, 320) << QRect(1580, 20, 320, 320)
                                          << QRect(900, -60, 1100, 700);
    // Near the bottom: a growing card stops 10 points above the bottom and grows upwards.
    QTest::addRow("near the bottom") << QRect(300, 620, 1000, 500) << QSize(320, 320) << QSize(320, 640)
                                     << QRect(980, 620, 320, 320) << QRect(980, 430, 320, 640)
                                     << QRect(300, 620, 1000, 600);
    // A standard window lower than the mini window is tall: the top bound wins.
    QTest::addRow("below the screen") << QRect(300, 1000, 1000, 700) << QSize(320, 320) << QSize(320, 320)
                                      << QRect(980, 740, 320, 320) << QRect(980, 740, 320, 320)
                                      << QRect(300, 1000, 1000, 700);
    QTest::addRow("beyond the left edge") << QRect(-900, 100, 1000, 700) << QSize(320, 120) << QSize(320, 120)
                                          << QRect(20, 100, 320, 120) << QRect(20, 100, 320, 120)
                                          << QRect(-900, 100, 1000, 700);
}

void WindowManagerTest::miniWindowKeepsInsideTheScreen()
{
    QFETCH(QRect, standard);
    QFETCH(QSize, mini);
    QFETCH(QSize, grown);
    QFETCH(QRect, placed);
    QFETCH(QRect, afterGrowing);
    QFETCH(QRect, restored);

    auto window = standardWindow(standard);
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    manager.enterMiniMode(mini.width(), mini.height());
    QTRY_COMPARE(window->geometry(), placed);
    manager.resizeMiniWindow(grown.width(), grown.height(), true);
    QTRY_COMPARE(window->geometry(), afterGrowing);
    manager.restoreStandardWindow();
    QTRY_COMPARE(window->geometry(), restored);
}

void WindowManagerTest::restoreWithoutMiniModeChangesNothing()
{
    auto window = standardWindow(QRect(100, 100, 1000, 700));
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    const Qt::WindowFlags flags = window->flags();
    manager.restoreStandardWindow();
    QTest::qWait(100);
    QCOMPARE(window->geometry(), QRect(100, 100, 1000, 700));
    QCOMPARE(window->minimumSize(), QSize(400, 300));
    QCOMPARE(window->maximumSize(), unbounded);
    QCOMPARE(window->flags(), flags);
    QVERIFY(!manager.isMiniMode());
}

void WindowManagerTest::withNothingStandardSeenTheDefaultFrameComesBack()
{
    auto window = standardWindow(QRect(100, 100, 600, 400));
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    manager.enterMiniMode(320, 320);
    QTRY_COMPARE(window->geometry(), QRect(380, 100, 320, 320));
    manager.restoreStandardWindow();
    QTRY_COMPARE(window->geometry(), QRect(370, 170, 1180, 740));
}

void WindowManagerTest::aZoomedWindowBecomesTheMiniWindow()
{
    auto window = standardWindow(QRect(100, 100, 1000, 700));
    MacWindowManager manager(nullptr);
    manager.attach(window.get());

    MacWindowManager::zoom(window.get());
    QTRY_COMPARE(window->windowStates(), Qt::WindowMaximized);
    // A maximised window would keep the screen's size: the mini form leaves that state first.
    manager.enterMiniMode(320, 320);
    QCOMPARE(window->windowStates(), Qt::WindowNoState);
    // With no window manager nothing answers the request: the mini form comes after a while,
    // at the top-right corner of the frame the window had before it was maximised.
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(780, 100, 320, 320), 20000);
    QCOMPARE(manager.lastStandardFrame(), std::optional(QRect(100, 100, 1000, 700)));
    manager.restoreStandardWindow();
    QTRY_COMPARE(window->geometry(), QRect(100, 100, 1000, 700));

    MacWindowManager::zoom(window.get());
    QTRY_COMPARE(window->windowStates(), Qt::WindowMaximized);
    MacWindowManager::zoom(window.get());
    QTRY_COMPARE(window->windowStates(), Qt::WindowNoState);
    MacWindowManager::zoom(nullptr);
}

void WindowManagerTest::frameChangesAreAnimated()
{
    const QRect standard(300, 200, 1000, 650);
    auto window = standardWindow(standard);
    MacWindowManager manager(nullptr);
    manager.attach(window.get());
    constexpr int duration = MacWindowManager::frameAnimationMilliseconds;

    // Into the mini form: half-way the window is between its two frames, and it may take those
    // sizes; at the end it is the mini window with its limits.
    const QRect mini(standard.right() + 1 - 320, standard.y(), 320, 320);
    manager.enterMiniMode(320, 320);
    QVERIFY(manager.isAnimatingFrame());
    HeldFrameAnimation intoMini(manager);
    QVERIFY(intoMini.isValid());
    intoMini.moveTo(duration / 2);
    QRect between = window->geometry();
    QVERIFY2(strictlyBetween(between.width(), standard.width(), mini.width()), qPrintable(QDebug::toString(between)));
    QVERIFY(strictlyBetween(between.height(), standard.height(), mini.height()));
    QVERIFY(strictlyBetween(between.x(), standard.x(), mini.x()));
    QVERIFY(window->minimumSize().width() <= between.width() && window->maximumSize().width() >= between.width());
    intoMini.moveTo(duration);
    QVERIFY(!manager.isAnimatingFrame());
    QTRY_COMPARE(window->geometry(), mini);
    QCOMPARE(window->minimumSize(), QSize(320, 320));
    QCOMPARE(window->maximumSize(), QSize(320, 320));
    // The frames passed through are not standard frames the user gave.
    QCOMPARE(manager.lastStandardFrame(), std::optional(standard));

    // A flyout's resize animates only when asked to.
    manager.resizeMiniWindow(320, 640, false);
    QVERIFY(!manager.isAnimatingFrame());
    QCOMPARE(window->geometry(), QRect(mini.topLeft(), QSize(320, 640)));
    manager.resizeMiniWindow(320, 320, true);
    QVERIFY(manager.isAnimatingFrame());
    // A change asked for on the way replaces the running one.
    manager.enterMiniMode(320, 120);
    HeldFrameAnimation(manager).moveTo(duration);
    QTRY_COMPARE(window->geometry(), QRect(mini.topLeft(), QSize(320, 120)));
    QCOMPARE(window->maximumSize(), QSize(320, 120));

    // Back to the standard frame the same way.
    manager.restoreStandardWindow();
    QVERIFY(manager.isAnimatingFrame());
    HeldFrameAnimation back(manager);
    back.moveTo(duration / 2);
    between = window->geometry();
    QVERIFY(strictlyBetween(between.width(), 320, standard.width()));
    QVERIFY(strictlyBetween(between.height(), 120, standard.height()));
    back.moveTo(duration);
    QTRY_COMPARE(window->geometry(), standard);
    QCOMPARE(window->minimumSize(), MacWindowManager::restoredMinimumSize);
    QCOMPARE(window->maximumSize(), unbounded);
    QTRY_COMPARE(manager.lastStandardFrame(), std::optional(standard));
}

void WindowManagerTest::windowAccessorHandsItsWindowOver()
{
    QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData("import QtQuick\nimport Tunora.Shell\nItem { WindowAccessor {} }\n", QUrl());
    harness.window().setGeometry(QRect(150, 120, 1050, 720));
    QQuickItem *root = harness.create(component, {}, QSize(1050, 720));
    QVERIFY(root);
    // Handed over as it entered the window and once more after it was made.
    QTRY_COMPARE(MacWindowManager::shared().lastStandardFrame(), std::optional(harness.window().geometry()));

    // An accessor placed later, as the mini forms place theirs, reports at once.
    WindowAccessor later;
    QSignalSpy found(&later, &WindowAccessor::windowFound);
    later.setParentItem(root);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.last().at(0).value<QQuickWindow *>(), &harness.window());

    // The shared manager reaches that window.
    MacWindowManager::shared().enterMiniMode(320, 320);
    QTRY_COMPARE(harness.window().geometry().size(), QSize(320, 320));
    MacWindowManager::shared().restoreStandardWindow();
    QTRY_COMPARE(harness.window().geometry(), QRect(150, 120, 1050, 720));
    later.setParentItem(nullptr);
}

QTEST_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"

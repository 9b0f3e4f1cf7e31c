/*
 * Puts a window into one of several starting states, gives the focus to a second window, calls
 * bringToFront on the first and checks what came back. Each data row names the flags, the window
 * states, whether the window is hidden and the states expected afterwards. The geometry is not in
 * the table: it is read just before the second window takes over and must be the same afterwards.
 */
#include "BringToFront.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

using namespace tunora;

// A later start brings the running window forward as the user left it: it comes back from hidden
// or minimised, takes the focus, and keeps its size, its maximised state and the mini player's
// frameless form.
class BringToFrontTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comesBackAsItWas_data();
    void comesBackAsItWas();
};

void BringToFrontTest::comesBackAsItWas_data()
{
    QTest::addColumn<Qt::WindowFlags>("flags");
    QTest::addColumn<Qt::WindowStates>("states");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<Qt::WindowStates>("expected");

    // A value streamed into a row must have exactly its column's type, so the flags and states are
    // held as QFlags; a bare enumerator such as Qt::WindowMinimized is wrapped for the same
    // reason.
    const Qt::WindowFlags standard = Qt::Window;
    const Qt::WindowFlags mini = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    const Qt::WindowStates none = Qt::WindowNoState;

    QTest::addRow("behind other windows") << standard << none << false << none;
    QTest::addRow("hidden") << standard << none << true << none;
    QTest::addRow("minimised") << standard << Qt::WindowStates(Qt::WindowMinimized) << false << none;
    // Only the minimised bit may go: minimised and maximised goes in, maximised alone comes out.
    QTest::addRow("minimised while maximised") << standard << (Qt::WindowMinimized | Qt::WindowMaximized) << false
                                               << Qt::WindowStates(Qt::WindowMaximized);
    QTest::addRow("minimised while full screen") << standard << (Qt::WindowMinimized | Qt::WindowFullScreen) << false
                                                 << Qt::WindowStates(Qt::WindowFullScreen);
    QTest::addRow("hidden while maximised") << standard << Qt::WindowStates(Qt::WindowMaximized) << true
                                            << Qt::WindowStates(Qt::WindowMaximized);
    QTest::addRow("mini player") << mini << none << false << none;
    QTest::addRow("mini player minimised") << mini << Qt::WindowStates(Qt::WindowMinimized) << false << none;
}

void BringToFrontTest::comesBackAsItWas()
{
    QFETCH(Qt::WindowFlags, flags);
    QFETCH(Qt::WindowStates, states);
    QFETCH(bool, hidden);
    QFETCH(Qt::WindowStates, expected);

    QWindow window;
    window.setFlags(flags);
    window.setGeometry(200, 150, 320, 120);
    window.show();
    // As a window manager gets there: maximised first, minimised from there.
    window.setWindowStates(states & ~Qt::WindowMinimized);
    window.setWindowStates(states);
    if (hidden)
        window.hide();
    // Lets the window system's pending events arrive, so that the geometry read next already
    // reflects the states set above.
    QCoreApplication::processEvents();
    const QRect geometry = window.geometry();

    // Taking the focus away first gives the last check its meaning; otherwise the window might
    // simply still have had it.
    QWindow other;
    other.show();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

    bringToFront(window);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowStates(), expected);
    QCOMPARE(window.flags(), flags);
    QCOMPARE(window.geometry(), geometry);
    // Activation is answered asynchronously, so the focus is waited for, while the checks above
    // expect their values as soon as bringToFront returns.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
}

QTEST_MAIN(BringToFrontTest)
#include "tst_bringtofront.moc"

#include "MacWindowManager.h"
#include "SkipMissing.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;

// The main window's forms on an X server with a real window manager (Openbox), which decorates
// the standard window and maximises it on its own schedule: the server applies leaving the
// maximised state later than the request.
class WindowManagerUnderWmTest : public QObject {
    Q_OBJECT

    QProcess m_windowManager;
    QTemporaryDir m_started;

    std::unique_ptr<QQuickWindow> shownWindow(const QRect &frame)
    {
        auto window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(22, 21, 26));
        window->setGeometry(frame);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("The window was never shown");
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            TUNORA_SKIP_MISSING("needs an X server (run under xvfb-run)");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty())
            TUNORA_SKIP_MISSING("needs Openbox: run tools/install-deps.sh");
        // A window mapped while Openbox is still starting may never be managed, nor shown: the
        // probe waits for Openbox to say it has started.
        QVERIFY(m_started.isValid());
        const QString started = m_started.filePath(QStringLiteral("started"));
        m_windowManager.setProgram(openbox);
        m_windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                      QStringLiteral("touch '%1'").arg(started)});
        m_windowManager.setProcessChannelMode(QProcess::ForwardedChannels);
        m_windowManager.start();
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 20000);
        // Managed: the window manager has put its frame around a window.
        auto probe = shownWindow(QRect(100, 100, 300, 200));
        QTRY_VERIFY_WITH_TIMEOUT(probe->frameMargins().top() > 0, 20000);
    }

    void cleanupTestCase()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished();
        }
    }

    // Maximised, then the mini player, then back: the frame the window had before it was
    // maximised comes back, not the screen-sized one.
    void aMaximisedWindowComesBackToItsOwnFrame()
    {
        auto window = shownWindow(QRect(200, 150, 1000, 650));
        QTRY_VERIFY_WITH_TIMEOUT(window->frameMargins().top() > 0, 20000);
        QTRY_COMPARE(window->geometry().size(), QSize(1000, 650));
        MacWindowManager manager(nullptr);
        manager.attach(window.get());
        const QRect own = window->geometry();
        QCOMPARE(manager.lastStandardFrame(), std::optional(own));

        MacWindowManager::zoom(window.get());
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(window->geometry().width() > visible.width() - 40, 20000);
        // The screen-sized frame is not one the user gave.
        QCOMPARE(manager.lastStandardFrame(), std::optional(own));

        manager.enterMiniMode(320, 320);
        QTRY_VERIFY_WITH_TIMEOUT(manager.isMiniMode(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().size(), QSize(320, 320), 20000);
        QCOMPARE(manager.lastStandardFrame(), std::optional(own));
        // The card takes the top-right corner of the frame the window came back to.
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topRight(), own.topRight(), 20000);

        manager.restoreStandardWindow();
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), own, 20000);
        QCOMPARE(window->windowStates(), Qt::WindowNoState);
        QVERIFY(!manager.isAnimatingFrame());
    }

    // Leaving the mini player before the server has unmaximised the window leaves no mini form
    // waiting to be made.
    void restoringWhileTheWindowLeavesTheMaximisedStateCancelsTheMiniForm()
    {
        auto window = shownWindow(QRect(240, 180, 1000, 650));
        QTRY_VERIFY_WITH_TIMEOUT(window->frameMargins().top() > 0, 20000);
        MacWindowManager manager(nullptr);
        manager.attach(window.get());
        MacWindowManager::zoom(window.get());
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(window->geometry().width() > visible.width() - 40, 20000);

        manager.enterMiniMode(320, 320);
        manager.restoreStandardWindow();
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().size(), QSize(1000, 650), 20000);
        QTest::qWait(MacWindowManager::leaveMaximisedTimeoutMilliseconds + 200);
        QVERIFY(!manager.isMiniMode());
        QCOMPARE(window->geometry().size(), QSize(1000, 650));
    }
};

QTEST_MAIN(WindowManagerUnderWmTest)
#include "tst_windowmanagerunderwm.moc"

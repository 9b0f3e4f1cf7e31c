#include "DevServerProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using tunora::test::DevServerProcess;

namespace {

// Set in the copy of this test that starts a devserver and is then aborted.
constexpr const char *abortedVariable = "TUNORA_TEST_ABORT_WITH_DEVSERVER";

// Whether `pid` is still a process that runs (not gone, not a zombie waiting for its reaper).
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName > 0 && line.mid(afterName + 2, 1) != "Z";
}

} // namespace

// A test's devservers end with it, also when nothing runs its destructors: QtTest's watchdog
// aborts a test that runs too long, and a crash ends it the same way.
class TestDevServerChild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aDevServerDiesWithAnAbortedTest()
    {
        if (qEnvironmentVariableIsSet(abortedVariable)) {
            static DevServerProcess server;
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            std::printf("devserver %lld\n", static_cast<long long>(server.processId()));
            std::fflush(stdout);
            // As the watchdog ends a test that ran out of time.
            std::abort();
        }

        QProcess test;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(abortedVariable), QStringLiteral("1"));
        test.setProcessEnvironment(environment);
        QStringList arguments;
        // In a program that holds several tests, the first argument names this one.
        if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("tst_devserver_child"))
            arguments << QStringLiteral("tst_devserver_child");
        arguments << QStringLiteral("aDevServerDiesWithAnAbortedTest");
        test.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(test.waitForFinished(-1));
        QCOMPARE(test.exitStatus(), QProcess::CrashExit);
        const QByteArray output = test.readAllStandardOutput();
        const qsizetype at = output.indexOf("devserver ");
        QVERIFY2(at >= 0, output.constData());
        const qint64 server = output.mid(at + 10, output.indexOf('\n', at) - at - 10).toLongLong();
        QVERIFY2(server > 0, output.constData());
        // Whatever happens below, no server is left behind by this test itself.
        const auto cleanup = qScopeGuard([server] {
            if (isRunning(server))
                ::kill(static_cast<pid_t>(server), SIGKILL);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(server), 30'000);
    }
};

QTEST_GUILESS_MAIN(TestDevServerChild)
#include "tst_devserver_child.moc"

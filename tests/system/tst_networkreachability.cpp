#include "NetworkReachability.h"
#include "ScopedEnvironmentVariable.h"
#include "SkipMissing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Set in the copy of this test that runs in a network namespace of its own.
constexpr const char *isolatedVariable = "TUNORA_TEST_ISOLATED_NETWORK";

bool isIsolated()
{
    return qEnvironmentVariableIsSet(isolatedVariable);
}

// The test function `name` run again in a new user and network namespace: a machine with only a
// loopback device that is down, and no route, which the system backend reports as disconnected.
void runIsolated(const char *name)
{
    if (QProcess::execute(QStringLiteral("unshare"), {"-rn", "true"}) != 0)
        TUNORA_SKIP_MISSING("This machine allows no user and network namespaces (unshare -rn).");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(isolatedVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("TUNORA_NETWORK"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-rn"), QCoreApplication::applicationFilePath()};
    // In a program that holds several tests, the first argument names this one.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String("tst_networkreachability"))
        arguments << QStringLiteral("tst_networkreachability");
    arguments << QString::fromLatin1(name);
    child.start(QStringLiteral("unshare"), arguments);
    QVERIFY(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skip in the child (no backend loads there) is a skip here, not a pass.
    if (output.contains("SKIP   :"))
        TUNORA_SKIP_MISSING(qPrintable(QStringLiteral("In the network namespace: ") + QString::fromUtf8(output)));
}

// Why a test of the system's backend cannot run here.
QString noBackendLoads()
{
    return QStringLiteral("No network information backend loads here (installed: %1)")
        .arg(QNetworkInformation::availableBackends().join(", "));
}

} // namespace

// The app's online flag from the system: with no backend, with TUNORA_NETWORK=offline, and with
// the real backend that loads on this machine (the glib one where no NetworkManager answers on
// the system bus). The backend is process-wide and stays once loaded, so the cases run in this
// order, and the disconnected machine is a network namespace of its own.
class NetworkReachabilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noBackendCountsAsOnline();
    void forcedOfflineIgnoresTheSystem();
    void followsTheSystemBackend();
    void disconnectedIsOffline();
    void pinningHoldsWithOnlyLoopback();
};

void NetworkReachabilityTest::noBackendCountsAsOnline()
{
    const ScopedEnvironmentVariable network("TUNORA_NETWORK", std::nullopt);
    // No folder holds a plugin: no backend can load.
    const QStringList paths = QCoreApplication::libraryPaths();
    QTemporaryDir empty;
    QCoreApplication::setLibraryPaths({empty.path()});
    SystemNetworkReachability reachability;
    QCoreApplication::setLibraryPaths(paths);
    QVERIFY(!QNetworkInformation::instance());
    QVERIFY(reachability.isOnline());
}

void NetworkReachabilityTest::forcedOfflineIgnoresTheSystem()
{
    const ScopedEnvironmentVariable network("TUNORA_NETWORK", QByteArray("offline"));
    SystemNetworkReachability reachability;
    QVERIFY(!reachability.isOnline());
    // The flag is pinned: no backend was even asked.
    QVERIFY(!QNetworkInformation::instance());

    // Pinned from the start, also where the system is asked only later.
    QVERIFY(!SystemNetworkReachability(SystemNetworkReachability::Asking::Later).isOnline());

    const ScopedEnvironmentVariable other("TUNORA_NETWORK", QByteArray("OFFLINE"));
    QVERIFY(!SystemNetworkReachability().isOnline());
    // Only "offline" pins the flag: any other value leaves it to the system, online or not.
    const ScopedEnvironmentVariable online("TUNORA_NETWORK", QByteArray("online"));
    const SystemNetworkReachability asked;
    const QNetworkInformation *information = QNetworkInformation::instance();
    QCOMPARE(asked.isOnline(),
             !information || information->reachability() != QNetworkInformation::Reachability::Disconnected);
}

void NetworkReachabilityTest::followsTheSystemBackend()
{
    const ScopedEnvironmentVariable network("TUNORA_NETWORK", std::nullopt);
    SystemNetworkReachability reachability;
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        TUNORA_SKIP_MISSING(qPrintable(noBackendLoads()));
    qInfo() << "Backend" << information->backendName() << "reports" << information->reachability();
    QVERIFY(information->supports(QNetworkInformation::Feature::Reachability));
    QCOMPARE(reachability.isOnline(), information->reachability() != QNetworkInformation::Reachability::Disconnected);
}

void NetworkReachabilityTest::disconnectedIsOffline()
{
    if (!isIsolated()) {
        runIsolated("disconnectedIsOffline");
        return;
    }
    const ScopedEnvironmentVariable network("TUNORA_NETWORK", std::nullopt);
    // The app asks once its window is drawn: until then it counts itself online.
    SystemNetworkReachability later(SystemNetworkReachability::Asking::Later);
    QSignalSpy changes(&later, &NetworkReachability::isOnlineChanged);
    QVERIFY(later.isOnline());
    SystemNetworkReachability reachability;
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        TUNORA_SKIP_MISSING(qPrintable(noBackendLoads()));
    qInfo() << "Backend" << information->backendName() << "reports" << information->reachability();
    QCOMPARE(information->reachability(), QNetworkInformation::Reachability::Disconnected);
    QVERIFY(!reachability.isOnline());
    QVERIFY(later.isOnline());
    later.ask();
    QVERIFY(!later.isOnline());
    QCOMPARE(changes.size(), 1);
}

// The pinning above, again on a machine with only a loopback device that is down.
void NetworkReachabilityTest::pinningHoldsWithOnlyLoopback()
{
    runIsolated("forcedOfflineIgnoresTheSystem");
}

QTEST_GUILESS_MAIN(NetworkReachabilityTest)
#include "tst_networkreachability.moc"

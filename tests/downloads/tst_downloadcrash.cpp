#include "DownloadFixtures.h"
#include "DownloadManager.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "StrictJsonReader.h"
#include "UserDefaults.h"
#include "WaitFor.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tunora;
using namespace tunora::test;

namespace {

// The child: downloads one song and kills itself, without a chance to clean up, when the
// download logs its `step` for the `count`-th time.
QByteArray crashStep;
int crashCount = 1;
int stepsSeen = 0;

void killAtStep(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "tunora.downloads.steps") == 0 && message.startsWith(QString::fromLatin1(crashStep))
        && ++stepsSeen == crashCount)
        std::raise(SIGKILL);
}

DownloadManager::Services servicesOn(UserDefaults &defaults, NetworkReachability &reachability, PlayabilityProbe &probe,
                                     Clock &clock)
{
    return {defaults, reachability, probe, clock, DownloadManager::systemFreeSpace, DownloadManager::appendToFile};
}

int runChild()
{
    const QString folder = qEnvironmentVariable("TUNORA_CRASH_FOLDER");
    crashStep = qgetenv("TUNORA_CRASH_STEP");
    crashCount = qEnvironmentVariableIntValue("TUNORA_CRASH_COUNT");
    QLoggingCategory::setFilterRules(QStringLiteral("tunora.downloads.steps.info=true"));
    qInstallMessageHandler(killAtStep);
    UserDefaults defaults(QDir(folder).filePath("defaults.json"));
    ManualNetworkReachability reachability;
    ManualClock clock;
    MpvPlayabilityProbe probe(clock);
    DownloadManager downloads(std::nullopt, {}, QDir(folder).filePath("TunoraDownloads"),
                              servicesOn(defaults, reachability, probe, clock));
    Song song = songAt("s1", QUrl(qEnvironmentVariable("TUNORA_CRASH_URL")));
    test::waitFor(downloads.download(SongDetail{song, Lyrics{QStringLiteral("la la"), {}}}));
    while (downloads.isActive("s1"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return downloads.isDownloaded("s1") ? 0 : 3;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// A download killed at any durable step, or in the middle of its body, leaves nothing behind
// that the next start cannot finish or clear: the song ends downloaded once, byte for byte.
class DownloadCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtEveryStep_data();
    void killedAtEveryStep();
};

void DownloadCrashTest::killedAtEveryStep_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("count");

    QTest::addRow("record written") << QByteArray("record") << 1;
    QTest::addRow("request sent") << QByteArray("request") << 1;
    QTest::addRow("first chunk") << QByteArray("chunk") << 1;
    QTest::addRow("third chunk") << QByteArray("chunk") << 3;
    QTest::addRow("renamed into place") << QByteArray("renamed") << 1;
    QTest::addRow("catalogue write started") << QByteArray("listing") << 1;
    QTest::addRow("catalogue saved") << QByteArray("catalog") << 1;
    QTest::addRow("record removed") << QByteArray("done") << 1;
}

void DownloadCrashTest::killedAtEveryStep()
{
    QFETCH(QByteArray, step);
    QFETCH(int, count);

    const QByteArray audio = waveFile(60);
    FixtureServer server;
    server.handle("GET", "/song.wav", [audio](const RecordedRequest &request) {
        return FixtureResponse::byteRange(request, audio, "audio/wav").withHeader("ETag", "\"v1\"");
    });
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TUNORA_CRASH_FOLDER", folder.path());
    environment.insert("TUNORA_CRASH_STEP", QString::fromLatin1(step));
    environment.insert("TUNORA_CRASH_COUNT", QString::number(count));
    environment.insert("TUNORA_CRASH_URL", server.url("/song.wav").toString());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    UserDefaults defaults(QDir(folder.path()).filePath("defaults.json"));
    ManualNetworkReachability reachability;
    ManualClock clock;
    MpvPlayabilityProbe probe(clock);
    const QString root = QDir(folder.path()).filePath("TunoraDownloads");
    DownloadManager downloads(std::nullopt, {}, root, servicesOn(defaults, reachability, probe, clock));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.isActive("s1"), 60000);

    QCOMPARE(downloads.errorMessage("s1"), QString());
    QCOMPARE(downloads.downloadedSongs().size(), 1);
    QVERIFY(defaults.keys("tunora.pendingDownload.").isEmpty());
    QFile saved(QDir(root).filePath("audio/s1.wav"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), audio);
    QCOMPARE(filesUnder(root), QStringList({"audio/s1.wav", "catalog.json", "lyrics/s1.json"}));
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TUNORA_CRASH_STEP"))
        return runChild();
    DownloadCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadcrash.moc"

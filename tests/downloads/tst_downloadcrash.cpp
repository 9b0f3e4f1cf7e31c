/*
 * Kills a real process during a download or a removal and checks that a second DownloadManager on
 * the same folder recovers. The test program starts itself again as the child: main hands over to
 * runChild when TUNORA_CRASH_STEP is set, and the other environment variables carry the folder,
 * scenario, count and address. The child's message handler raises SIGKILL at the chosen log line.
 * The parent, whose fixture server outlives the child, then opens the same defaults file and
 * download folder and compares what it finds with the audio served.
 */
#include "DownloadFixtures.h"
#include "DownloadManager.h"
#include "FixtureServer.h"
#include "ManualClock.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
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
// With step "chunk" and count 3, two chunk lines pass and the third one kills.
int crashCount = 1;
// Counts matching lines only, since the increment comes after the category and prefix tests.
int stepsSeen = 0;

// Takes the place of Qt's own handler in the child and prints nothing, so the child's other log
// messages disappear. The step is matched as a prefix, so a logged line may carry more text after
// it.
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

// Length does not depend on the tone: 44 header bytes + 8000 * 60 * 2 = 960044 for this version
// and for the served one. They differ in content only, so a check of the size could not tell them
// apart.
const QByteArray oldVersion = waveFile(60, 3);

// In a passing run this never returns, because the kill comes first. A return means the step was
// not reached: 4 if the leftover files could not be opened, 3 if the song did not end downloaded,
// 0 if it did.
int runChild()
{
    const QString folder = qEnvironmentVariable("TUNORA_CRASH_FOLDER");
    const QByteArray scenario = qgetenv("TUNORA_CRASH_SCENARIO");
    crashStep = qgetenv("TUNORA_CRASH_STEP");
    crashCount = qEnvironmentVariableIntValue("TUNORA_CRASH_COUNT");
    // The kill depends on seeing the step lines, so they are switched on before the manager
    // exists.
    QLoggingCategory::setFilterRules(QStringLiteral("tunora.downloads.steps.info=true"));
    qInstallMessageHandler(killAtStep);
    UserDefaults defaults(QDir(folder).filePath("defaults.json"));
    ManualNetworkReachability reachability;
    ManualClock clock;
    MpvPlayabilityProbe probe(clock);
    const QString root = QDir(folder).filePath("TunoraDownloads");
    Song song = songAt("s1", QUrl(qEnvironmentVariable("TUNORA_CRASH_URL")));
    if (scenario == "old partial") {
        // The last run left half of the song's former version, with that version's validator.
        QDir().mkpath(QDir(root).filePath("audio"));
        QFile partial(QDir(root).filePath("audio/s1.part"));
        QFile validator(QDir(root).filePath("audio/s1.part.validator"));
        if (!partial.open(QIODevice::WriteOnly) || !validator.open(QIODevice::WriteOnly))
            return 4;
        partial.write(oldVersion.left(oldVersion.size() / 2));
        // The second line is the size of the whole former version, 960044, not the 480022 bytes
        // left in the partial.
        validator.write("\"v0\"\n" + QByteArray::number(oldVersion.size()) + "\n");
        defaults.setData("tunora.pendingDownload.s1",
                         StrictJsonWriter::write(DownloadManager::PendingDownload{song, *song.audioUrl}));
        // Record and files must be in place before the manager below is built. Both files are
        // closed, and so flushed, where this block ends.
        defaults.sync();
    }
    DownloadManager downloads(std::nullopt, {}, root, servicesOn(defaults, reachability, probe, clock));
    // The old partial gets no download() call: its pending record alone must make the manager take
    // it up.
    if (scenario != "old partial")
        test::waitFor(downloads.download(SongDetail{song, Lyrics{QStringLiteral("la la"), {}}}));
    // The child never calls exec(), so this loop is what lets events run until the download ends.
    while (downloads.isActive("s1"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The files can outlast the call to remove(), so the child waits for the audio to vanish,
    // which gives the removal time to log its step.
    if (scenario == "removal") {
        downloads.remove("s1");
        while (QFile::exists(QDir(root).filePath("audio/s1.wav")))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return downloads.isDownloaded("s1") ? 0 : 3;
}

// Sorted because QDirIterator promises no order, and with hidden files so that a leftover with a
// leading dot shows too.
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
    QTest::addColumn<QByteArray>("scenario"); // "download", "old partial" (resumed at start), "removal"
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("count");

    QTest::addRow("record written") << QByteArray("download") << QByteArray("record") << 1;
    QTest::addRow("request sent") << QByteArray("download") << QByteArray("request") << 1;
    QTest::addRow("partial truncated") << QByteArray("download") << QByteArray("truncated") << 1;
    QTest::addRow("validator written") << QByteArray("download") << QByteArray("validator") << 1;
    QTest::addRow("first chunk") << QByteArray("download") << QByteArray("chunk") << 1;
    QTest::addRow("third chunk") << QByteArray("download") << QByteArray("chunk") << 3;
    QTest::addRow("partial synced") << QByteArray("download") << QByteArray("synced") << 1;
    QTest::addRow("renamed into place") << QByteArray("download") << QByteArray("renamed") << 1;
    QTest::addRow("catalogue write started") << QByteArray("download") << QByteArray("listing") << 1;
    QTest::addRow("catalogue saved") << QByteArray("download") << QByteArray("catalog") << 1;
    QTest::addRow("record removed") << QByteArray("download") << QByteArray("done") << 1;
    // The server has a new version: the old bytes must be gone before its validator is kept.
    QTest::addRow("old version truncated") << QByteArray("old partial") << QByteArray("truncated") << 1;
    QTest::addRow("new validator over the old version") << QByteArray("old partial") << QByteArray("validator") << 1;
    // Here the child first downloads s1 completely and is killed in the removal that follows.
    QTest::addRow("removal unlisted") << QByteArray("removal") << QByteArray("unlisted") << 1;
}

void DownloadCrashTest::killedAtEveryStep()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QByteArray, step);
    QFETCH(int, count);

    // The body must arrive in at least three chunks, or the "third chunk" row would never kill its
    // child.
    const QByteArray audio = waveFile(60);
    FixtureServer server;
    // A range asked for with another version's validator gets the whole file. That way a partial
    // kept under "v0" is never completed with bytes of "v1", even though both versions have the
    // same length.
    server.handle("GET", "/song.wav", [audio](const RecordedRequest &request) {
        const FixtureResponse whole = FixtureResponse::ok(audio, "audio/wav").withHeader("ETag", "\"v1\"");
        if (request.hasHeader("If-Range") && request.header("If-Range") != "\"v1\"")
            return whole;
        return FixtureResponse::byteRange(request, audio, "audio/wav").withHeader("ETag", "\"v1\"");
    });
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TUNORA_CRASH_FOLDER", folder.path());
    environment.insert("TUNORA_CRASH_SCENARIO", QString::fromLatin1(scenario));
    environment.insert("TUNORA_CRASH_STEP", QString::fromLatin1(step));
    environment.insert("TUNORA_CRASH_COUNT", QString::number(count));
    environment.insert("TUNORA_CRASH_URL", server.url("/song.wav").toString());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Polling keeps this process handling events while the child runs, which waitForFinished would
    // not.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
    // A normal exit means the step was not logged often enough; without this check the row could
    // pass as an undisturbed download.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    UserDefaults defaults(QDir(folder.path()).filePath("defaults.json"));
    ManualNetworkReachability reachability;
    ManualClock clock;
    MpvPlayabilityProbe probe(clock);
    const QString root = QDir(folder.path()).filePath("TunoraDownloads");
    // Nothing calls download() from here on, so whatever gets finished or cleared is the work of
    // the start itself.
    DownloadManager downloads(std::nullopt, {}, root, servicesOn(defaults, reachability, probe, clock));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.isActive("s1"), 60000);

    QCOMPARE(downloads.errorMessage("s1"), QString());
    // With the record gone, a further start would find nothing to resume.
    QVERIFY(defaults.keys("tunora.pendingDownload.").isEmpty());
    if (scenario == "removal") {
        // Never listed without its audio; what is left of the song is no longer listed.
        QVERIFY(downloads.downloadedSongs().isEmpty());
        // The list in memory could be empty while the file still names the song, so the file is
        // read as well.
        QFile catalog(QDir(root).filePath("catalog.json"));
        QVERIFY(catalog.open(QIODevice::ReadOnly));
        QCOMPARE(StrictJsonReader::read<QList<Song>>(catalog.readAll()), QList<Song>());
        return;
    }
    QCOMPARE(downloads.downloadedSongs().size(), 1);
    QFile saved(QDir(root).filePath("audio/s1.wav"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), audio);
    // The exact list catches a forgotten partial, validator or temporary file. The old partial's
    // record holds a song without lyrics, hence no lyrics file in that scenario.
    QCOMPARE(filesUnder(root), scenario == "old partial" ? QStringList({"audio/s1.wav", "catalog.json"})
                                                         : QStringList({"audio/s1.wav", "catalog.json", "lyrics/s1.json"}));
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // This has to come before qExec: a child that ran the tests would start children of its own.
    if (qEnvironmentVariableIsSet("TUNORA_CRASH_STEP"))
        return runChild();
    DownloadCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadcrash.moc"

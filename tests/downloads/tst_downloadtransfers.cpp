#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "FixtureServer.h"
#include "SkipMissing.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TransportError.h"
#include "WaitFor.h"
#include "Wakeup.h"
#include <QCoroSignal>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tunora::test::FixtureHandler)
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

namespace {

const QByteArray etag = "\"v1\"";

// Answers "playable" only when the test lets it: holds songs in their checks.
class HeldProbe final : public PlayabilityProbe {
public:
    QCoro::Task<bool> isPlayable(QString) override
    {
        ++asked;
        if (!released)
            co_await qCoro(&release, &Wakeup::fired);
        co_return true;
    }
    void letGo()
    {
        released = true;
        release.fire();
    }
    int asked = 0;

private:
    bool released = false;
    Wakeup release;
};

// Holds the saver's writes of the files in one folder ("lyrics/", "artwork/") until the test
// lets them go; the others go through at once.
class HeldSaves {
public:
    explicit HeldSaves(QString folder) : m_folder(std::move(folder)) {}
    bool save(const QString &path, const QByteArray &bytes)
    {
        if (path.contains(m_folder)) {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_changed.wait(lock, [this] { return m_released; });
        }
        return BackgroundFileWriter::writeFile(path, bytes).ok;
    }
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    QString m_folder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

QByteArray pngCover()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return pngFile(image);
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    for (const char *sub : {"audio", "artwork", "lyrics"}) {
        for (const QString &name : QDir(QDir(folder).filePath(QLatin1String(sub))).entryList(QDir::Files | QDir::Hidden))
            files.append(QLatin1String(sub) + u'/' + name);
    }
    if (QFile::exists(QDir(folder).filePath("catalog.json")))
        files.append(QStringLiteral("catalog.json"));
    return files;
}

// Sends its one body a slice at a time, when the test says: a link exactly as slow as the test
// wants, measured on the manual clock rather than the wall's.
class PacedServer final : public QObject {
public:
    explicit PacedServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_closedByClient = true; });
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                m_request += m_socket->readAll();
                if (!m_answered && m_request.contains("\r\n\r\n")) {
                    m_answered = true;
                    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: "
                                    + QByteArray::number(m_body.size()) + "\r\n\r\n");
                }
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/song.wav").arg(m_server.serverPort())); }
    bool answered() const { return m_answered; }
    // The client let go of the connection: nothing more of it can reach the client's transfer.
    bool closedByClient() const { return m_closedByClient; }
    void sendUpTo(qsizetype end)
    {
        m_socket->write(m_body.mid(m_sent, end - m_sent));
        m_sent = end;
    }

private:
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_body;
    QByteArray m_request;
    qsizetype m_sent = 0;
    bool m_answered = false;
    bool m_closedByClient = false;
};

// The manager over `rig` with the transfer of `song` under way: resumed from `partial`, of a file
// of `size` bytes, as an interrupted transfer leaves it (its validator and its pending record), or
// started afresh when there is no partial.
std::unique_ptr<DownloadManager> resumeOrStart(DownloadRig &rig, const Song &song, const QByteArray &partial,
                                               qsizetype size)
{
    if (!partial.isEmpty()) {
        writeFile(rig.file("audio/" + song.id + ".part"), partial);
        writeFile(rig.file("audio/" + song.id + ".part.validator"), etag + "\n" + QByteArray::number(size) + "\n");
        rig.defaults.setData("tunora.pendingDownload." + song.id,
                             StrictJsonWriter::write(DownloadManager::PendingDownload{song, *song.audioUrl}));
    }
    auto downloads = rig.makeManager();
    if (partial.isEmpty())
        test::waitFor(downloads->download(detailOf(song)));
    return downloads;
}

// Each request answered by the next of `handlers`, the last answering all that come after.
FixtureHandler inOrder(QList<FixtureHandler> handlers)
{
    auto count = std::make_shared<int>(0);
    return FixtureHandler([handlers, count](const RecordedRequest &request) {
        return handlers.at(std::min<qsizetype>((*count)++, handlers.size() - 1))(request);
    });
}

// Every request answered with `response`.
FixtureHandler fixed(FixtureResponse response)
{
    return FixtureHandler([response](const RecordedRequest &) { return response; });
}

} // namespace

// One song's transfer against a scripted server, from start to its ending, checking every table
// the ending touches.
class DownloadTransfersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endings_data();
    void endings();
    void lyingServersNeverListAShortSong_data();
    void lyingServersNeverListAShortSong();
    void aRefusedRenameSaysWhy();
    void stallEndsOnTheWatchdog();
    void aSlowLinkFinishes();
    void silentServerEndsAsTimedOut_data();
    void silentServerEndsAsTimedOut();
    void fullFilesystemRefusesTheSong_data();
    void fullFilesystemRefusesTheSong();
    void atMostThreeRunAndCancelDuringTheQueue();
    void progressAfterTheEndIsIgnored();
    void checksDoNotHoldATransferSlot();
    void aCancelWhileSavingLeavesNothing();
    void anUnwrittenCatalogueKeepsTheRecordForTheNextStart();
    void lyricsAndCoverAreWholeOrAbsent_data();
    void lyricsAndCoverAreWholeOrAbsent();
};

void DownloadTransfersTest::endings_data()
{
    QTest::addColumn<QByteArray>("partial");  // in "audio/<id>.part" before the start, with a validator
    QTest::addColumn<FixtureHandler>("server");
    QTest::addColumn<int>("freeSpace");        // -1: unknown
    QTest::addColumn<int>("failWritesAfter");  // -1: never
    QTest::addColumn<QString>("error");        // empty: downloaded
    QTest::addColumn<int>("requests");         // -1: any number, none asking for a range (the row says why)
    QTest::addColumn<QByteArray>("firstRange"); // the first request's Range header
    QTest::addColumn<int>("retries");          // validationRetries left behind; -1: none
    QTest::addColumn<QByteArray>("kept");      // left in "audio/<id>.part" for the next resume; null: none

    const QByteArray audio = waveFile();
    const qsizetype half = audio.size() / 2;
    const auto ranged = [audio](const RecordedRequest &request) {
        return FixtureResponse::byteRange(request, audio, "audio/wav").withHeader("ETag", etag);
    };
    const FixtureResponse whole = FixtureResponse::ok(audio, "audio/wav").withHeader("ETag", etag);
    const QByteArray page = "<html><body>Not here</body></html>";

    QTest::addRow("whole file") << QByteArray() << FixtureHandler(ranged) << -1 << -1 << QString() << 1
                                << QByteArray() << -1 << QByteArray();
    QTest::addRow("right 206 resumes the partial")
        << audio.left(half) << FixtureHandler(ranged) << -1 << -1 << QString() << 1
        << "bytes=" + QByteArray::number(half) + "-" << -1 << QByteArray();
    FixtureResponse wrongOffset = FixtureResponse::withStatus(206, audio.mid(10))
        .withHeader("Content-Range", "bytes 10-" + QByteArray::number(audio.size() - 1) + "/" + QByteArray::number(audio.size()))
        .withHeader("ETag", etag);
    QTest::addRow("206 at a wrong offset starts from zero")
        << audio.left(half) << inOrder({fixed(wrongOffset), ranged}) << -1 << -1 << QString() << 2
        << "bytes=" + QByteArray::number(half) + "-" << -1 << QByteArray();
    QTest::addRow("200 to a ranged request replaces the partial")
        << QByteArray(half, 'x') << fixed(whole) << -1 << -1 << QString() << 1
        << "bytes=" + QByteArray::number(half) + "-" << -1 << QByteArray();
    QTest::addRow("416 naming the partial's size is complete")
        << audio << FixtureHandler(ranged) << -1 << -1 << QString() << 1
        << "bytes=" + QByteArray::number(audio.size()) + "-" << -1 << QByteArray();
    QTest::addRow("404 page is checked twice")
        << QByteArray() << fixed(FixtureResponse::withStatus(404, page).withHeader("Content-Type", "text/html")) << -1 << -1
        << QStringLiteral("Download failed (HTTP 404, %1 bytes). Try again.").arg(page.size()) << 2 << QByteArray() << -1 << QByteArray();
    QTest::addRow("500") << QByteArray() << fixed(FixtureResponse::withStatus(500, "oops")) << -1 << -1
                         << QStringLiteral("Download failed (HTTP 500, 4 bytes). Try again.") << 2 << QByteArray() << -1 << QByteArray();
    QTest::addRow("empty 200") << QByteArray() << fixed(FixtureResponse::ok({}, "audio/mpeg")) << -1 << -1
                               << QStringLiteral("Download failed (HTTP 200, 0 bytes). Try again.") << 2 << QByteArray() << -1 << QByteArray();
    QTest::addRow("404 then the file passes on the retry")
        << QByteArray() << inOrder({fixed(FixtureResponse::withStatus(404, page)), ranged}) << -1 << -1 << QString() << 2
        << QByteArray() << 1 << QByteArray();
    QTest::addRow("cut after n bytes resumes")
        << QByteArray() << inOrder({fixed(whole.closedAfter(half)), ranged}) << -1 << -1 << QString() << 2
        << QByteArray() << -1 << QByteArray();
    QTest::addRow("cut three times ends")
        << QByteArray() << fixed(whole.closedAfter(1000)) << -1 << -1
        << TransportError(TransportError::Kind::ConnectionLost).userFacingText() << 3 << QByteArray() << -1 << audio.left(1000);
    // -1 requests: the answer and the close can reach Qt before it has seen its own request
    // written, and Qt 6.4 then sends the same request again by itself (seen once in 120 runs on
    // two loaded cores). What must not happen is the client taking the close for a cut: its resume
    // would ask for the bytes past the whole body.
    QTest::addRow("no Content-Length")
        << QByteArray()
        << fixed(FixtureResponse::ok(audio, "audio/wav").withHeader("Transfer-Encoding", "identity").closedAfter(audio.size()))
        << -1 << -1 << QString() << -1 << QByteArray() << -1 << QByteArray();
    QTest::addRow("Content-Length above the free space") << QByteArray() << fixed(whole) << 1000 << -1
                                                          << QStringLiteral("Not enough disk space to save this song.") << 1
                                                          << QByteArray() << -1 << QByteArray();
    QTest::addRow("a write the disk refuses") << QByteArray() << fixed(whole) << -1 << 4096
                                              << QStringLiteral("Not enough disk space to save this song.") << 1
                                              << QByteArray() << -1 << QByteArray();
}

void DownloadTransfersTest::endings()
{
    QFETCH(QByteArray, partial);
    QFETCH(FixtureHandler, server);
    QFETCH(int, freeSpace);
    QFETCH(int, failWritesAfter);
    QFETCH(QString, error);
    QFETCH(int, requests);
    QFETCH(QByteArray, firstRange);
    QFETCH(int, retries);
    QFETCH(QByteArray, kept);

    DownloadRig rig;
    rig.freeSpace = freeSpace;
    rig.failWritesAfter = failWritesAfter;
    FixtureServer fixture;
    fixture.handle("GET", "/audio/song.wav", server);
    QVERIFY(QDir().mkpath(rig.file("audio")));
    const Song song = songAt("s1", fixture.url("/audio/song.wav"));
    // A partial is only ever resumed for a download the last run left pending.
    const auto downloads = resumeOrStart(rig, song, partial, waveFile().size());
    QVERIFY(downloads->isActive("s1"));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);

    const bool downloaded = error.isEmpty();
    QCOMPARE(downloads->errorMessage("s1"), error);
    QCOMPARE(downloads->isDownloaded("s1"), downloaded);
    const QList<RecordedRequest> sent = fixture.requestsTo("GET", "/audio/song.wav");
    if (requests >= 0) {
        QCOMPARE(sent.size(), requests);
    } else {
        QVERIFY(!sent.isEmpty());
        for (const RecordedRequest &request : sent)
            QCOMPARE(request.header("Range"), firstRange);
    }
    QCOMPARE(sent.first().header("Range"), firstRange);
    QCOMPARE(downloads->progress("s1"), downloaded ? 1.0 : -1.0);
    QCOMPARE(downloads->phase("s1"), -1);
    QCOMPARE(downloads->bytes("s1"), -1);
    QVERIFY(!downloads->lastActivityAt().contains("s1"));
    QCOMPARE(downloads->validationRetries().value("s1", -1), retries);
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
    QCOMPARE(readFile(rig.file("audio/s1.part")), kept);
    QCOMPARE(QFile::exists(rig.file("audio/s1.part.validator")), !kept.isNull());
    if (downloaded) {
        QCOMPARE(readFile(rig.file("audio/s1.wav")), waveFile());
        QCOMPARE(downloads->localAudioURL("s1"), QUrl::fromLocalFile(rig.file("audio/s1.wav")));
        QCOMPARE(StrictJsonReader::read<QList<Song>>(readFile(rig.file("catalog.json"))), QList<Song>{song});
        // Saved with its size, which the next start checks the file against.
        QVERIFY(readFile(rig.file("catalog.json")).contains("\"audioBytes\":" + QByteArray::number(waveFile().size())));
    } else {
        QCOMPARE(QDir(rig.file("audio")).entryList(QDir::Files),
                 kept.isNull() ? QStringList() : QStringList({"s1.part", "s1.part.validator"}));
        QVERIFY(downloads->downloadedSongs().isEmpty());
    }
}

void DownloadTransfersTest::lyingServersNeverListAShortSong_data()
{
    QTest::addColumn<QByteArray>("partial");      // left by the last run, with its validator and record
    QTest::addColumn<FixtureHandler>("server");
    QTest::addColumn<QString>("error");           // empty: listed, with the whole file
    QTest::addColumn<QByteArrayList>("ranges");   // the Range header of every request, in order
    QTest::addColumn<QByteArray>("kept");         // in "audio/<id>.part" at the end; null: none

    const QByteArray audio = waveFile();
    const qint64 size = audio.size();
    const qint64 half = size / 2;
    const QByteArray sizeText = QByteArray::number(size);
    const auto from = [](qint64 offset) { return "bytes=" + QByteArray::number(offset) + "-"; };
    const auto rangeOf = [](const RecordedRequest &request) {
        const QByteArray range = request.header("Range");
        return range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : qint64(-1);
    };
    const auto partialAnswer = [](const QByteArray &audio, qint64 first, qint64 length, qint64 total) {
        return FixtureResponse::withStatus(206, audio.mid(first, length))
            .withHeader("Content-Range", "bytes " + QByteArray::number(first) + "-" + QByteArray::number(first + length - 1)
                                             + "/" + QByteArray::number(total))
            .withHeader("ETag", etag);
    };
    const auto honest = [audio](const RecordedRequest &request) {
        return FixtureResponse::byteRange(request, audio, "audio/wav").withHeader("ETag", etag);
    };
    // Lies to range requests only; a plain request gets the whole file.
    const auto lyingToRanges = [honest, rangeOf](std::function<FixtureResponse(qint64)> lie) {
        return FixtureHandler([=](const RecordedRequest &request) {
            const qint64 offset = rangeOf(request);
            return offset > 0 ? lie(offset) : honest(request);
        });
    };

    // Each resume gets 1000 bytes: the partial grows but is never the song.
    QTest::addRow("short 206 to a resume")
        << audio.left(half)
        << lyingToRanges([=](qint64 offset) { return partialAnswer(audio, offset, 1000, size); })
        << QStringLiteral("Download failed (HTTP 206, %1 bytes). Try again.").arg(half + 2000)
        << QByteArrayList{from(half), from(half + 1000)} << audio.left(half + 2000);
    // Long enough to pass the byte test and to play: only its size gives it away.
    const qint64 mostOf = size - 1000;
    QTest::addRow("short 206 to a plain request")
        << QByteArray() << fixed(partialAnswer(audio, 0, mostOf, size))
        << QStringLiteral("Download failed (HTTP 206, %1 bytes). Try again.").arg(mostOf)
        << QByteArrayList{{}, {}} << QByteArray();
    QTest::addRow("206 of the whole file to a plain request")
        << QByteArray() << fixed(partialAnswer(audio, 0, size, size)) << QString() << QByteArrayList{{}} << QByteArray();
    QTest::addRow("206 naming another whole size")
        << audio.left(half) << lyingToRanges([=](qint64 offset) { return partialAnswer(audio, offset, size - offset, size + 1); })
        << QString() << QByteArrayList{from(half), {}} << QByteArray();
    QTest::addRow("416 to a partial short of the whole")
        << audio.left(half)
        << lyingToRanges([](qint64 offset) {
               return FixtureResponse::withStatus(416).withHeader("Content-Range", "bytes */" + QByteArray::number(offset));
           })
        << QString() << QByteArrayList{from(half), {}} << QByteArray();
    // Its Content-Length ends the body early while its range names the whole file; the retry
    // goes on from what arrived.
    QTest::addRow("body shorter than its range")
        << QByteArray()
        << FixtureHandler([=](const RecordedRequest &request) {
               if (rangeOf(request) > 0)
                   return honest(request);
               return partialAnswer(audio, 0, size, size)
                   .withHeader("Content-Length", QByteArray::number(half))
                   .withHeader("Connection", "close");
           })
        << QString() << QByteArrayList{{}, from(half)} << QByteArray();
    QTest::addRow("body shorter than its Content-Length, three times")
        << QByteArray() << fixed(FixtureResponse::ok(audio, "audio/wav").withHeader("ETag", etag).closedAfter(half))
        << TransportError(TransportError::Kind::ConnectionLost).userFacingText()
        << QByteArrayList{{}, from(half), from(half)} << audio.left(half);
    QTest::addRow("connection cut before any answer to a resume")
        << audio.left(half)
        << inOrder({fixed(FixtureResponse::closeWithoutAnswer()), fixed(FixtureResponse::closeWithoutAnswer()), honest})
        << QString() << QByteArrayList() << QByteArray();
}

// Servers that answer with something else than the song they promise: a song is listed only
// whole, and what stays on disk is either nothing or a valid start that a resume can go on from.
void DownloadTransfersTest::lyingServersNeverListAShortSong()
{
    QFETCH(QByteArray, partial);
    QFETCH(FixtureHandler, server);
    QFETCH(QString, error);
    QFETCH(QByteArrayList, ranges);
    QFETCH(QByteArray, kept);

    const QByteArray audio = waveFile();
    DownloadRig rig;
    FixtureServer fixture;
    fixture.handle("GET", "/audio/song.wav", server);
    QVERIFY(QDir().mkpath(rig.file("audio")));
    const Song song = songAt("s1", fixture.url("/audio/song.wav"));
    const auto downloads = resumeOrStart(rig, song, partial, audio.size());
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);

    QCOMPARE(downloads->errorMessage("s1"), error);
    QCOMPARE(downloads->isDownloaded("s1"), error.isEmpty());
    const QList<RecordedRequest> requests = fixture.requestsTo("GET", "/audio/song.wav");
    QByteArrayList sent;
    for (const RecordedRequest &request : requests)
        sent.append(request.header("Range"));
    if (ranges.isEmpty()) {
        // However often the connection was cut, every request went on from the partial.
        QVERIFY(!sent.isEmpty());
        for (const QByteArray &range : std::as_const(sent))
            QCOMPARE(range, "bytes=" + QByteArray::number(partial.size()) + "-");
    } else {
        QCOMPARE(sent, ranges);
    }
    QCOMPARE(readFile(rig.file("audio/s1.part")), kept);
    if (error.isEmpty()) {
        QCOMPARE(readFile(rig.file("audio/s1.wav")), audio);
        QCOMPARE(StrictJsonReader::read<QList<Song>>(readFile(rig.file("catalog.json"))), QList<Song>{song});
    } else {
        QCOMPARE(QDir(rig.file("audio")).entryList(QDir::Files),
                 kept.isNull() ? QStringList() : QStringList({"s1.part", "s1.part.validator"}));
        QVERIFY(downloads->downloadedSongs().isEmpty());
        QVERIFY(!QFile::exists(rig.file("catalog.json")));
    }
}

// A destination the file cannot take for another reason than space says so.
void DownloadTransfersTest::aRefusedRenameSaysWhy()
{
    DownloadRig rig;
    FixtureServer fixture;
    fixture.respond("GET", "/audio/song.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    QVERIFY(QDir().mkpath(rig.file("audio/s1.wav/taken")));
    const auto downloads = rig.makeManager();
    test::waitFor(downloads->download(detailOf(songAt("s1", fixture.url("/audio/song.wav")))));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->errorMessage("s1"), QStringLiteral("This song could not be saved in the downloads folder."));
    QVERIFY(!downloads->isDownloaded("s1"));
    QVERIFY(!QFile::exists(rig.file("audio/s1.part")));
}

void DownloadTransfersTest::stallEndsOnTheWatchdog()
{
    DownloadRig rig;
    FixtureServer fixture;
    const QByteArray audio = waveFile();
    fixture.respond("GET", "/audio/song.wav", FixtureResponse::ok(audio, "audio/wav").withHeader("ETag", etag).stalledAfter(1000));
    const auto downloads = rig.makeManager();
    test::waitFor(downloads->download(detailOf(songAt("s1", fixture.url("/audio/song.wav")))));
    QTRY_COMPARE(downloads->bytes("s1"), qint64(1000));

    // Still within the limit at the first checks, ended by the first one past 20 s of silence.
    rig.clock.advance(10s);
    rig.clock.advance(10s);
    QVERIFY(downloads->isActive("s1"));
    rig.clock.advance(10s);
    QTRY_VERIFY(!downloads->isActive("s1"));
    QCOMPARE(downloads->errorMessage("s1"), QStringLiteral("The download stalled. Try again."));
    QCOMPARE(downloads->bytes("s1"), -1);
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
    // Kept for the next try, which goes on from it.
    QCOMPARE(readFile(rig.file("audio/s1.part")), audio.left(1000));
}

// A body that keeps arriving, however slowly, is never ended for taking long: 300 s of a slice
// every 10 s, past the limit for a transfer that gets nowhere.
void DownloadTransfersTest::aSlowLinkFinishes()
{
    DownloadRig rig;
    const QByteArray audio = waveFile();
    PacedServer server(audio);
    const auto downloads = rig.makeManager();
    const std::chrono::milliseconds start = rig.clock.now();
    test::waitFor(downloads->download(detailOf(songAt("s1", server.url()))));
    QTRY_VERIFY(server.answered());
    const qsizetype slice = audio.size() / 30 + 1;
    qsizetype sent = 0;
    while (sent + slice < audio.size()) {
        sent += slice;
        server.sendUpTo(sent);
        QTRY_COMPARE(downloads->bytes("s1"), qint64(sent));
        rig.clock.advance(10s);
        QVERIFY(downloads->isActive("s1"));
    }
    QVERIFY(rig.clock.now() - start > DownloadManager::overallLimit);
    server.sendUpTo(audio.size());
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->errorMessage("s1"), QString());
    QVERIFY(downloads->isDownloaded("s1"));
    QCOMPARE(readFile(rig.file("audio/s1.wav")), audio);
}

void DownloadTransfersTest::silentServerEndsAsTimedOut_data()
{
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addRow("silent before the headers") << FixtureResponse::stall();
    QTest::addRow("silent in the body") << FixtureResponse::ok(waveFile(), "audio/wav").stalledAfter(1000);
}

// The network library reports its own timeout as a cancellation; the user must see a timeout,
// and a cancelled download never shows anything.
void DownloadTransfersTest::silentServerEndsAsTimedOut()
{
    QFETCH(FixtureResponse, answer);
    DownloadRig rig;
    rig.transferTimeout = 300ms;
    FixtureServer fixture;
    fixture.respond("GET", "/audio/song.wav", answer);
    const auto downloads = rig.makeManager();
    test::waitFor(downloads->download(detailOf(songAt("s1", fixture.url("/audio/song.wav")))));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->errorMessage("s1"), TransportError(TransportError::Kind::TimedOut).userFacingText());
    QCOMPARE(fixture.requestsTo("GET", "/audio/song.wav").size(), 1);
    QVERIFY(!downloads->isDownloaded("s1"));
    QVERIFY(!QFile::exists(rig.file("audio/s1.part")));
}

void DownloadTransfersTest::fullFilesystemRefusesTheSong_data()
{
    QTest::addColumn<bool>("lengthAnnounced");
    QTest::addColumn<int>("underFreeSpace"); // the song's size below the disk's free bytes; -1: 3 MiB
    QTest::addRow("length announced") << true << -1;
    QTest::addRow("length unknown") << false << -1;
    // Past the check before the first byte, but the validator beside the partial takes a page.
    QTest::addRow("announced, a byte under the free space") << true << 1;
    // The last kilobyte is still in a write buffer when the disk fills.
    QTest::addRow("announced, three quarters of a page under the free space") << true << 3072;
    QTest::addRow("unknown, a byte under the free space") << false << 1;
    QTest::addRow("unknown, three quarters of a page under the free space") << false << 3072;
}

// The real disk, not the write seam: a 1 MiB file system of its own, mounted in a mount namespace
// the test runs itself in, takes part of a 3 MiB song.
void DownloadTransfersTest::fullFilesystemRefusesTheSong()
{
    QFETCH(bool, lengthAnnounced);
    QFETCH(int, underFreeSpace);
    const QString smallDisk = qEnvironmentVariable("TUNORA_TEST_SMALL_DISK");
    if (smallDisk.isEmpty()) {
        if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
            TUNORA_SKIP_MISSING("This machine allows no user and mount namespaces (unshare -rm).");
        QTemporaryDir mountPoint;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TUNORA_TEST_SMALL_DISK"), mountPoint.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {"-rm", "sh", "-c", R"(mount -t tmpfs -o size=1m tunora-test "$0" && exec "$1" "$2")", mountPoint.path(),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("fullFilesystemRefusesTheSong:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(-1));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        return;
    }

    DownloadRig rig;
    const QString root = QDir(smallDisk).filePath(QStringLiteral("TunoraDownloads"));
    DownloadManager downloads(std::nullopt, {}, root,
                              {rig.defaults, rig.reachability, rig.probe, rig.clock, DownloadManager::systemFreeSpace,
                               DownloadManager::appendToFile});
    FixtureServer fixture;
    QByteArray audio = waveFile(200);
    QVERIFY(audio.size() > 3 * 1024 * 1024);
    if (underFreeSpace >= 0)
        audio.truncate(DownloadManager::systemFreeSpace(root) - underFreeSpace);
    FixtureResponse answer = FixtureResponse::ok(audio, "audio/wav").withHeader("ETag", etag);
    if (!lengthAnnounced)
        answer = answer.withHeader("Transfer-Encoding", "identity").closedAfter(audio.size());
    fixture.respond("GET", "/audio/song.wav", answer);
    test::waitFor(downloads.download(detailOf(songAt("s1", fixture.url("/audio/song.wav")))));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.isActive("s1"), 60000);
    QCOMPARE(downloads.errorMessage("s1"), QStringLiteral("Not enough disk space to save this song."));
    QVERIFY(!downloads.isDownloaded("s1"));
    QCOMPARE(QDir(QDir(root).filePath(QStringLiteral("audio"))).entryList(QDir::Files), QStringList());
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
}

void DownloadTransfersTest::atMostThreeRunAndCancelDuringTheQueue()
{
    DownloadRig rig;
    FixtureServer fixture;
    for (const char *path : {"/a", "/b", "/c", "/d", "/e"})
        fixture.respond("GET", QLatin1String(path), FixtureResponse::stall());
    const auto downloads = rig.makeManager();
    for (const char *id : {"a", "b", "c", "d"})
        test::waitFor(downloads->download(detailOf(songAt(QLatin1String(id), fixture.url(QByteArray("/") + id)))));
    QCOMPARE(downloads->activeDownloadIDs(), QStringList({"a", "b", "c", "d"}));
    QCOMPARE(downloads->phase("d"), int(DownloadManager::DownloadPhase::Queued));
    QCOMPARE(downloads->queuedTransfers(), QStringList{"d"});
    QTRY_COMPARE(fixture.requests().size(), 3);
    // A queued song's record reaches the disk too, though its transfer has not started.
    QTRY_VERIFY(UserDefaults(rig.folder.filePath("defaults.json")).contains("tunora.pendingDownload.d"));

    // The queued one leaves without a request; a running one frees its slot for nobody.
    downloads->cancel("d");
    QVERIFY(!downloads->isActive("d"));
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.d"));
    downloads->cancel("a");
    QCOMPARE(downloads->activeDownloadIDs(), QStringList({"b", "c"}));
    QCOMPARE(downloads->errorMessage("a"), QString());
    // The freed slot is still free: a new song starts in it at once, and "d" never went out.
    test::waitFor(downloads->download(detailOf(songAt(QStringLiteral("e"), fixture.url("/e")))));
    QCOMPARE(downloads->queuedTransfers(), QStringList{});
    QTRY_COMPARE(fixture.requestsTo("GET", "/e").size(), 1);
    QCOMPARE(fixture.requestsTo("GET", "/d").size(), 0);
}

// The rest of the body is sent after the cancel: once the client has closed the connection and
// a marker queued after that has come through, every report the transfer could still make has
// been delivered, and none changed the song.
void DownloadTransfersTest::progressAfterTheEndIsIgnored()
{
    DownloadRig rig;
    const QByteArray audio = waveFile();
    PacedServer server(audio);
    const auto downloads = rig.makeManager();
    QSignalSpy progress(downloads.get(), &DownloadManager::downloadProgressChanged);
    test::waitFor(downloads->download(detailOf(songAt("s1", server.url()))));
    QTRY_VERIFY(server.answered());
    server.sendUpTo(2000);
    QTRY_COMPARE(downloads->bytes("s1"), qint64(2000));
    QCOMPARE(downloads->progress("s1"), 2000.0 / audio.size());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toString(), QStringLiteral("s1"));

    downloads->cancel("s1");
    QCOMPARE(downloads->bytes("s1"), qint64(2000)); // a cancellation keeps the count
    const qsizetype reports = progress.size();
    server.sendUpTo(audio.size());
    QTRY_VERIFY(server.closedByClient());
    bool marker = false;
    QMetaObject::invokeMethod(this, [&marker] { marker = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(marker);
    QCOMPARE(downloads->bytes("s1"), qint64(2000));
    QCOMPARE(downloads->progress("s1"), -1.0);
    QCOMPARE(downloads->phase("s1"), -1);
    QCOMPARE(progress.size(), reports);
    QVERIFY(!QFile::exists(rig.file("audio/s1.part")));
    QVERIFY(!downloads->isDownloaded("s1"));
}

void DownloadTransfersTest::checksDoNotHoldATransferSlot()
{
    DownloadRig rig;
    HeldProbe probe;
    FixtureServer fixture;
    const QByteArray audio = waveFile();
    for (const char *path : {"/a", "/b", "/c", "/d"})
        fixture.respond("GET", QLatin1String(path), FixtureResponse::ok(audio, "audio/wav"));
    DownloadManager::Services services = rig.services();
    DownloadManager downloads(std::nullopt, {}, rig.root(),
                              {rig.defaults, rig.reachability, probe, rig.clock, services.freeSpace, services.writeChunk,
                               services.transferTimeout});
    for (const char *id : {"a", "b", "c", "d"})
        test::waitFor(downloads.download(detailOf(songAt(QLatin1String(id), fixture.url(QByteArray("/") + id)))));

    // Three bodies in and held in their checks: the fourth is fetched meanwhile.
    QTRY_COMPARE(probe.asked, 4);
    QCOMPARE(fixture.requestsTo("GET", "/d").size(), 1);
    for (const char *id : {"a", "b", "c", "d"})
        QCOMPARE(downloads.phase(QLatin1String(id)), int(DownloadManager::DownloadPhase::Finalizing));
    probe.letGo();
    QTRY_COMPARE(downloads.downloadedSongs().size(), 4);
    QVERIFY(downloads.activeDownloadIDs().isEmpty());
}

// A cancel that comes while the delivered body is being synced and renamed waits for that save,
// then takes back everything it did: no file, no record, no message, and a new download works.
void DownloadTransfersTest::aCancelWhileSavingLeavesNothing()
{
    DownloadRig rig;
    FixtureServer fixture;
    fixture.respond("GET", "/s1.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    const Song song = songAt("s1", fixture.url("/s1.wav"));
    const auto downloads = rig.makeManager();
    bool cancelled = false;
    connect(downloads.get(), &DownloadManager::downloadPhaseChanged, this, [&](const QString &id) {
        if (!cancelled && downloads->phase(id) == int(DownloadManager::DownloadPhase::Finalizing)) {
            cancelled = true;
            downloads->cancel(id);
        }
    });
    test::waitFor(downloads->download(detailOf(song)));
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->errorMessage("s1"), QString());
    QVERIFY(!downloads->isDownloaded("s1"));
    QCOMPARE(downloads->progress("s1"), -1.0);
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
    QCOMPARE(QDir(rig.file("audio")).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(rig.file("catalog.json")));

    test::waitFor(downloads->download(detailOf(song)));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->errorMessage("s1"), QString());
    QVERIFY(downloads->isDownloaded("s1"));
    QCOMPARE(readFile(rig.file("audio/s1.wav")), waveFile());
}

// The record goes only once the catalogue that lists the song is on disk: when that write fails,
// the next start finds the record and the saved file, and lists the song without fetching it again.
void DownloadTransfersTest::anUnwrittenCatalogueKeepsTheRecordForTheNextStart()
{
    DownloadRig rig;
    FixtureServer fixture;
    fixture.respond("GET", "/s1.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    const Song song = songAt("s1", fixture.url("/s1.wav"));
    {
        const auto downloads = rig.makeManager();
        // A folder where the catalogue goes: no write can be put in its place.
        QVERIFY(QDir().mkpath(rig.file("catalog.json")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("catalogue could not be saved"));
        test::waitFor(downloads->download(detailOf(song)));
        QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
        QVERIFY(downloads->isDownloaded("s1"));
        QCOMPARE(downloads->errorMessage("s1"), QString());
        QVERIFY(rig.defaults.contains("tunora.pendingDownload.s1"));
    }
    QVERIFY(QDir(rig.file("catalog.json")).removeRecursively());

    const auto downloads = rig.makeManager();
    QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive("s1"), 60000);
    QCOMPARE(downloads->downloadedSongs(), QList<Song>{song});
    QCOMPARE(StrictJsonReader::read<QList<Song>>(readFile(rig.file("catalog.json"))), QList<Song>{song});
    QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
    QCOMPARE(readFile(rig.file("audio/s1.wav")), waveFile());
    QCOMPARE(fixture.requestsTo("GET", "/s1.wav").size(), 1);
}

void DownloadTransfersTest::lyricsAndCoverAreWholeOrAbsent_data()
{
    QTest::addColumn<QString>("held"); // the folder whose write is held
    QTest::addColumn<bool>("cancel");  // cancelled while it is held; else let go and listed

    QTest::addRow("cancel while the lyrics are written") << QStringLiteral("/lyrics/") << true;
    QTest::addRow("listed after its lyrics are written") << QStringLiteral("/lyrics/") << false;
    QTest::addRow("cancel while the cover is written") << QStringLiteral("/artwork/") << true;
    QTest::addRow("listed after its cover is written") << QStringLiteral("/artwork/") << false;
}

// Lyrics and covers are written and synced off the GUI thread, and held here on their way: a song
// is listed only once both are on disk, and a cancel meanwhile leaves nothing of it behind.
void DownloadTransfersTest::lyricsAndCoverAreWholeOrAbsent()
{
    QFETCH(QString, held);
    QFETCH(bool, cancel);

    DownloadRig rig;
    HeldProbe probe;
    HeldSaves saves(held);
    FixtureServer fixture;
    fixture.respond("GET", "/s1.wav", FixtureResponse::ok(waveFile(), "audio/wav"));
    fixture.respond("GET", "/s1.png", FixtureResponse::ok(pngCover(), "image/png"));
    Song song = songAt("s1", fixture.url("/s1.wav"));
    song.coverURL = fixture.url("/s1.png");
    DownloadManager::Services services = rig.services();
    services.saveFile = [&saves](const QString &path, const QByteArray &bytes) { return saves.save(path, bytes); };
    DownloadManager downloads(std::nullopt, {}, rig.root(),
                              {rig.defaults, rig.reachability, probe, rig.clock, services.freeSpace, services.writeChunk,
                               services.transferTimeout, services.saveFile});
    // A failed check must not leave the saver waiting: the manager waits for it as it goes.
    const auto releaseAtEnd = qScopeGuard([&saves] { saves.release(); });
    QSignalSpy covers(&downloads, &DownloadManager::localArtworkChanged);
    // What is on disk at the moment the song is listed.
    QStringList filesWhenListed;
    connect(&downloads, &DownloadManager::downloadedSongsChanged, this, [&] {
        if (downloads.isDownloaded("s1"))
            filesWhenListed = filesUnder(rig.root());
    });
    // Delivered after everything the probe's answer set going.
    const auto letTheCheckGo = [&probe, this] {
        probe.letGo();
        bool marker = false;
        QMetaObject::invokeMethod(this, [&marker] { marker = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marker);
    };

    QCoro::Task<> start = downloads.download(SongDetail{song, Lyrics{QStringLiteral("la la"), {}}});
    QTRY_VERIFY(saves.entered());
    if (held == u"/lyrics/") {
        // The transfer waits for its lyrics: nothing was asked for yet.
        QCOMPARE(fixture.requestsTo("GET", "/s1.wav").size(), 0);
        if (cancel)
            downloads.cancel("s1");
        saves.release();
        test::waitFor(std::move(start));
        if (cancel) {
            QCOMPARE(fixture.requestsTo("GET", "/s1.wav").size(), 0);
        } else {
            QTRY_COMPARE(probe.asked, 1);
            letTheCheckGo();
        }
    } else {
        test::waitFor(std::move(start));
        // Saved and checked, and held back from the list by its cover.
        QTRY_COMPARE(probe.asked, 1);
        letTheCheckGo();
        QVERIFY(!downloads.isDownloaded("s1"));
        QCOMPARE(downloads.phase("s1"), int(DownloadManager::DownloadPhase::Finalizing));
        QVERIFY(!QFile::exists(rig.file("catalog.json")));
        if (cancel) {
            downloads.cancel("s1");
            QVERIFY(!downloads.isActive("s1"));
            QCOMPARE(filesUnder(rig.root()), QStringList());
        }
        saves.release();
        // The cover reached the disk, and went again if its song had gone.
        QTRY_COMPARE(covers.size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.isActive("s1"), 60000);
    QCOMPARE(downloads.errorMessage("s1"), QString());
    if (cancel) {
        QVERIFY(!downloads.isDownloaded("s1"));
        // A cover that came in before the cancel is written after the lyrics, and goes once it is
        // on the disk: the song's side work may still be under way when it reads as inactive.
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(rig.root()), QStringList(), 60000);
        QVERIFY(!rig.defaults.contains("tunora.pendingDownload.s1"));
        return;
    }
    QVERIFY(downloads.isDownloaded("s1"));
    const QStringList whole{"audio/s1.wav", "artwork/s1.jpg", "lyrics/s1.json", "catalog.json"};
    QCOMPARE(filesWhenListed, whole);
    QCOMPARE(filesUnder(rig.root()), whole);
    QCOMPARE(readFile(rig.file("artwork/s1.jpg")), pngCover());
    QCOMPARE(StrictJsonReader::read<Lyrics>(readFile(rig.file("lyrics/s1.json"))), (Lyrics{QStringLiteral("la la"), {}}));
}

QTEST_MAIN(DownloadTransfersTest)
#include "tst_downloadtransfers.moc"

/*
 * Downloads songs from a backend process and checks what the manager leaves behind. The process is
 * started once for the class, and its published songs are read into a table by slug that the tests
 * draw on. Each test makes its own rig and manager, polls until the manager no longer counts its
 * songs as active, then looks at error texts and at the files on disk. The restart test first lays
 * down the remains of a half-finished download, then makes the manager that has to take it up.
 */
#include "DevServerProcess.h"
#include "DownloadRig.h"
#include "MpvAudioPlayer.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

// The real manager and playability check against the local backend: what the demo catalogue
// serves is what lands on disk, byte for byte, and each song made to fail fails with its text.
class DownloadsEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // The path is known once the server runs, and the variable has to be in place before the
        // first request below.
        qputenv("TUNORA_EXTRA_CA_CERTS", QFile::encodeName(m_server.certificateAuthorityPath()));
        const HttpResult rows = test::waitFor(URLSessionHTTPClient().send(HttpRequest{
            "GET",
            QUrl(m_server.origin().toString()
                 + "/rest/v1/songs?select=id,slug,title,duration,audio_url,cover_url&publication_status=eq.published"
                   "&order=play_count.desc"),
            {{"apikey", m_server.publishableKey()}, {"Authorization", "Bearer " + m_server.publishableKey()}}}));
        QCOMPARE(rows.response.statusCode, 200);
        for (const QJsonValue &value : QJsonDocument::fromJson(rows.body).array()) {
            const QJsonObject row = value.toObject();
            Song song;
            song.id = row.value("id").toString();
            song.slug = row.value("slug").toString();
            song.title = row.value("title").toString();
            if (!row.value("duration").isNull())
                song.durationSeconds = row.value("duration").toDouble();
            if (!row.value("audio_url").isNull())
                song.audioUrl = row.value("audio_url").toString();
            song.coverURL = QUrl(row.value("cover_url").toString());
            m_songs.insert(song.slug, song);
        }
        // Catches an answer that was not a filled array: an unparsable body gives no rows, and the
        // later lookups by slug would just yield blank songs.
        QVERIFY(m_songs.size() > 10);
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void threeAtOnceLandByteForByteAndPlay()
    {
        DownloadRig rig;
        const auto downloads = rig.makeManager();
        const QList<Song> songs{m_songs.value("kigali-nights"), m_songs.value("umutima"), m_songs.value("slow-rain")};
        // The future is done when the download is taken on, not when the file has landed, so all
        // three are asked for before the poll below waits for them.
        for (const Song &song : songs)
            test::waitFor(downloads->download(SongDetail{song, std::nullopt}));
        QTRY_VERIFY_WITH_TIMEOUT(downloads->activeDownloads().isEmpty(), 120000);

        for (const Song &song : songs)
            QCOMPARE(downloads->errorMessage(song.id), QString());
        QCOMPARE(StrictJsonReader::read<QList<Song>>(readFile(rig.file("catalog.json"))).size(), 3);
        for (const Song &song : songs) {
            // Read from the backend's own folder rather than over HTTP, so the comparison covers
            // the transfer itself.
            const QString served = QDir(m_server.dataDirectory()).filePath("media/audio/" + song.id + ".mp3");
            QCOMPARE(readFile(rig.file("audio/" + song.id + ".mp3")), readFile(served));
            QVERIFY(QFile::exists(rig.file("artwork/" + song.id + ".jpg")));
        }

        MpvAudioPlayer player(MpvAudioPlayer::Options{true, true});
        const auto local = downloads->localAudioURL(songs.first().id);
        QVERIFY(local && local->isLocalFile());
        player.load(*local);
        player.play();
        // A position past half a second shows that the file decodes and plays, not just that it
        // loads.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.5, 30000);
    }

    void eachFaultEndsWithItsText_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("error");
        QTest::addRow("no audio") << "silent-demo" << "This song has no downloadable audio.";
        QTest::addRow("missing file") << "lost-master" << "Download failed (HTTP 404, 21 bytes). Try again.";
        QTest::addRow("a web page as audio") << "moved-page" << "Download failed (HTTP 200, 103 bytes). Try again.";
        QTest::addRow("noise behind an ID3 header") << "static-noise" << "Downloaded audio cannot be played.";
    }

    void eachFaultEndsWithItsText()
    {
        QFETCH(QString, slug);
        QFETCH(QString, error);
        DownloadRig rig;
        const auto downloads = rig.makeManager();
        const Song song = m_songs.value(slug);
        // An unknown slug gives a default Song with an empty id, so this stops the test before it
        // asks for a blank song.
        QVERIFY(!song.id.isEmpty());
        test::waitFor(downloads->download(SongDetail{song, std::nullopt}));
        QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive(song.id), 60000);
        QCOMPARE(downloads->errorMessage(song.id), error);
        QVERIFY(downloads->downloadedSongs().isEmpty());
        // Lists files of any name, so a leftover .part counts as much as a finished .mp3.
        QCOMPARE(QDir(rig.file("audio")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(rig.file("artwork")).entryList(QDir::Files), QStringList());
    }

    // The app was closed halfway: the next start asks for the rest of the same version.
    void aRestartMidDownloadResumes()
    {
        DownloadRig rig;
        const Song song = m_songs.value("umutima");
        const QByteArray whole = readFile(QDir(m_server.dataDirectory()).filePath("media/audio/" + song.id + ".mp3"));
        // One byte is enough, as just the ETag header is wanted: it ties the half file below to
        // the version the server has now.
        const HttpResult head = test::waitFor(URLSessionHTTPClient().send(HttpRequest{"GET", QUrl(*song.audioUrl), {{"Range", "bytes=0-0"}}}));
        QVERIFY(!head.response.header("ETag").isEmpty());
        QVERIFY(QDir().mkpath(rig.file("audio")));
        // A song of 1001 bytes would leave its first 500 here.
        writeFile(rig.file("audio/" + song.id + ".part"), whole.left(whole.size() / 2));
        writeFile(rig.file("audio/" + song.id + ".part.validator"), head.response.header("ETag"));
        rig.defaults.setData("tunora.pendingDownload." + song.id,
                             StrictJsonWriter::write(DownloadManager::PendingDownload{song, *song.audioUrl}));
        // The record must be stored before the manager is made, which picks the download up by
        // itself: download() is not called here.
        QVERIFY(rig.defaults.sync());

        const auto downloads = rig.makeManager();
        QVERIFY(downloads->isActive(song.id));
        QTRY_VERIFY_WITH_TIMEOUT(!downloads->isActive(song.id), 60000);
        QCOMPARE(downloads->errorMessage(song.id), QString());
        QCOMPARE(readFile(rig.file("audio/" + song.id + ".mp3")), whole);
        // A finished download drops its record, or the next start would take it up again.
        QVERIFY(!rig.defaults.contains("tunora.pendingDownload." + song.id));
    }

private:
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    DevServerProcess m_server;
    QHash<QString, Song> m_songs;
};

QTEST_MAIN(DownloadsEndToEndTest)
#include "tst_downloads_end_to_end.moc"

#include "DownloadManager.h"
#include "DownloadRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

// The offline store's files: a song id from the network names a file inside its folder or none.
class DownloadManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesOfDownloadedSongs_data();
    void filesOfDownloadedSongs();
};

void DownloadManagerTest::filesOfDownloadedSongs_data()
{
    QTest::addColumn<QString>("songID");
    QTest::addColumn<bool>("found");

    QTest::addRow("downloaded") << QStringLiteral("song-1") << true;
    QTest::addRow("not downloaded") << QStringLiteral("song-2") << false;
    QTest::addRow("empty") << QString() << false;
    // Each of these would reach the planted file outside "artwork".
    QTest::addRow("parent folder") << QStringLiteral("../planted") << false;
    QTest::addRow("absolute") << QStringLiteral("/tmp/planted") << false;
    QTest::addRow("backslash") << QStringLiteral("..\\planted") << false;
    QTest::addRow("dot") << QStringLiteral(".") << false;
    QTest::addRow("line break") << QStringLiteral("song-1\n") << false;
}

void DownloadManagerTest::filesOfDownloadedSongs()
{
    QFETCH(QString, songID);
    QFETCH(bool, found);

    test::DownloadRig rig;
    const QDir root(rig.root());
    QVERIFY(root.mkpath("artwork"));
    QVERIFY(root.mkpath("audio"));
    for (const QString &file : {root.filePath("artwork/song-1.jpg"), root.filePath("planted.jpg"),
                                root.filePath("audio/song-1.mp3")}) {
        QFile picture(file);
        QVERIFY(picture.open(QIODevice::WriteOnly));
    }

    const auto manager = rig.makeManager();
    const DownloadManager &downloads = *manager;
    const QUrl url = downloads.localArtworkURL(songID);
    QCOMPARE(!url.isEmpty(), found);
    if (found)
        QCOMPARE(url, QUrl::fromLocalFile(root.filePath("artwork/song-1.jpg")));
    QCOMPARE(downloads.lyricsPath(songID).has_value(), DownloadManager::isSafeFileStem(songID));

    // The player sees the same covers; an audio file alone does not make a song downloaded.
    const DownloadManagerPlaybackDownloads forPlayer(downloads);
    QCOMPARE(forPlayer.localArtworkURL(songID).has_value(), found);
    QCOMPARE(forPlayer.localAudioURL(songID), std::nullopt);
    QVERIFY(forPlayer.downloadedSongs().isEmpty());
}

QTEST_MAIN(DownloadManagerTest)
#include "tst_downloadmanager.moc"

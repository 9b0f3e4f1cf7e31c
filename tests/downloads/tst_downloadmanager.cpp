/*
 * Checks DownloadManager and DownloadFolder by the files they read and leave behind: which ids may
 * name a file, how catalog.json is read, what a start clears, what a refused download or a removal
 * does on disk, and how audio is recognised. Tests that need an existing store lay it out with
 * put() in a DownloadRig's folder before they build the manager, because its start reads the
 * catalogue and the pending records and clears leftovers. No transfer is completed here; the
 * example addresses are only data.
 */
#include "DownloadManager.h"
#include "DownloadRig.h"
#include "DownloadFixtures.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// A file that cannot be opened and an empty one both give an empty array, so the catalogue test
// asks QFile::exists when the difference matters.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The offline store's files: a song id from the network names a file inside its folder or none.
class DownloadManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesOfDownloadedSongs_data();
    void filesOfDownloadedSongs();
    void idsNameFilesInsideTheirFolder_data();
    void idsNameFilesInsideTheirFolder();
    void catalogueIsReadEntryByEntry_data();
    void catalogueIsReadEntryByEntry();
    void startClearsWhatNothingNeeds();
    void refusedAddressesWriteNothing_data();
    void refusedAddressesWriteNothing();
    void removalDeletesEveryKnownFile();
    void extensionsAndLeadingBytes();
    void pendingRecordsAreFoundByAddress();
};

namespace {

// The entry carries no audioBytes, like a song whose size was never recorded; the overload below
// adds one.
QByteArray songJson(const QString &id)
{
    return StrictJsonWriter::write(test::songAt(id, QUrl("https://cdn.example/" + id + ".mp3")));
}

// A catalogue entry that also gives the size its audio was saved with.
QByteArray songJson(const QString &id, qint64 audioBytes)
{
    QByteArray entry = songJson(id);
    // Takes off the closing brace so that one more field fits: {...} becomes
    // {...,"audioBytes":4096}. The comma is right because the object already has fields.
    entry.chop(1);
    return entry + ",\"audioBytes\":" + QByteArray::number(audioBytes) + "}";
}

// Makes the parent folders itself, since most files are planted before any manager has run. A
// failed QVERIFY marks the test as failed but returns only from put(), so the caller carries on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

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
    // The cover of song-1 exists, so a lookup that trimmed the id would wrongly find it.
    QTest::addRow("line break") << QStringLiteral("song-1\n") << false;
}

void DownloadManagerTest::filesOfDownloadedSongs()
{
    QFETCH(QString, songID);
    QFETCH(bool, found);

    test::DownloadRig rig;
    const QDir root(rig.root());
    // Planted after the start, which clears covers of songs neither listed nor in flight.
    const auto manager = rig.makeManager();
    const DownloadManager &downloads = *manager;
    // Opening for writing creates empty files but no folders, so this relies on the manager's
    // start having made "artwork" and "audio".
    for (const QString &file : {root.filePath("artwork/song-1.jpg"), root.filePath("planted.jpg"),
                                root.filePath("audio/song-1.mp3")}) {
        QFile picture(file);
        QVERIFY(picture.open(QIODevice::WriteOnly));
    }

    const QUrl url = downloads.localArtworkURL(songID);
    QCOMPARE(!url.isEmpty(), found);
    if (found)
        QCOMPARE(url, QUrl::fromLocalFile(root.filePath("artwork/song-1.jpg")));
    // lyricsPath only forms a path and does not look for the file: song-2 gets one although
    // nothing of it is on disk, while the cover's address above needs an existing file.
    QCOMPARE(downloads.lyricsPath(songID).has_value(), DownloadManager::isSafeFileStem(songID));

    // The player sees the same covers; an audio file alone does not make a song downloaded.
    const DownloadManagerPlaybackDownloads forPlayer(downloads);
    QCOMPARE(forPlayer.localArtworkURL(songID).has_value(), found);
    QCOMPARE(forPlayer.localAudioURL(songID), std::nullopt);
    QVERIFY(forPlayer.downloadedSongs().isEmpty());
}

void DownloadManagerTest::idsNameFilesInsideTheirFolder_data()
{
    QTest::addColumn<QString>("songID");
    QTest::addColumn<bool>("names");

    QTest::addRow("plain") << QStringLiteral("song-1") << true;
    // A colon is refused only at the front, where Qt takes the path for a resource; inside a name
    // it is an ordinary character.
    QTest::addRow("colon inside") << QStringLiteral("a:1") << true;
    // Only one or two dots mean a folder to the file system; three are a plain name.
    QTest::addRow("dots") << QStringLiteral("...") << true;
    QTest::addRow("tilde") << QStringLiteral("~") << true;
    QTest::addRow("non-ASCII") << QStringLiteral("cancion-ñ") << true;
    QTest::addRow("resource path") << QStringLiteral(":1") << false;
    QTest::addRow("resource folder") << QStringLiteral(":/qt/qml/x") << false;
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("dot") << QStringLiteral(".") << false;
    QTest::addRow("dot dot") << QStringLiteral("..") << false;
    QTest::addRow("separator") << QStringLiteral("a/b") << false;
    QTest::addRow("absolute") << QStringLiteral("/etc/passwd") << false;
    QTest::addRow("backslash") << QStringLiteral("a\\b") << false;
    // A QString can hold a NUL, but a C path would end there and name another file.
    QTest::addRow("nul") << QString(QChar(0)) + QStringLiteral("x") << false;
    QTest::addRow("delete") << QStringLiteral("a") + QChar(0x7f) << false;
}

// Ids come from the network: each one names a file directly inside its folder, or none.
void DownloadManagerTest::idsNameFilesInsideTheirFolder()
{
    QFETCH(QString, songID);
    QFETCH(bool, names);

    QTemporaryDir root;
    const DownloadFolder folder(root.path());
    QCOMPARE(DownloadFolder::isSafeFileStem(songID), names);
    for (const auto &path : {folder.audioFile(songID, QStringLiteral("m4a")), folder.artworkFile(songID),
                             folder.lyricsFile(songID)}) {
        // All three functions must agree with isSafeFileStem: a refused id gets no path at all,
        // not a cleaned-up one.
        QCOMPARE(path.has_value(), names);
        if (!path)
            continue;
        const QFileInfo file(*path);
        QVERIFY2(file.isAbsolute(), qPrintable(*path));
        // Cutting the last part turns /tmp/x/audio into /tmp/x, so the file must sit exactly one
        // folder below the root, not deeper and not beside it.
        QCOMPARE(QDir::cleanPath(file.absolutePath()).section(QLatin1Char('/'), 0, -2), QDir::cleanPath(root.path()));
        QVERIFY(file.fileName().startsWith(songID));
        // Something written there lands inside the folder, not in a resource or elsewhere.
        QVERIFY(QDir().mkpath(file.absolutePath()));
        QFile written(*path);
        QVERIFY(written.open(QIODevice::WriteOnly));
        // Hidden files are included because the id "..." gives a name with a leading dot, which
        // the listing would otherwise leave out on Unix.
        QVERIFY(QDir(file.absolutePath()).entryList(QDir::Files | QDir::Hidden).contains(file.fileName()));
    }
}

void DownloadManagerTest::catalogueIsReadEntryByEntry_data()
{
    QTest::addColumn<QByteArray>("catalog"); // absent file when null
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<bool>("rewritten"); // a dropped song is dropped on disk too

    QTest::addRow("no file") << QByteArray() << QStringList() << false << false;
    // Empty but not null, so a file of zero bytes is planted, whereas the row above plants none.
    // An empty file counts as unreadable and is set aside.
    QTest::addRow("empty file") << QByteArray("") << QStringList() << true << false;
    QTest::addRow("not JSON") << QByteArray("{oops") << QStringList() << true << false;
    // Valid JSON, but an object where a list is expected: the whole file is set aside, unlike a
    // list with single bad entries.
    QTest::addRow("another shape") << QByteArray("{\"songs\": []}") << QStringList() << true << false;
    QTest::addRow("two songs") << "[" + songJson("a") + "," + songJson("b") + "]" << QStringList({"a", "b"}) << false
        << false;
    // A bad entry costs only itself. The file still holds it after the start, so "rewritten" is
    // false; it goes with the next save.
    QTest::addRow("a bad entry is skipped")
        << "[" + songJson("a") + ",{\"id\": \"b\"}, 7," + songJson("c") + "]" << QStringList({"a", "c"}) << false
        << false;
    QTest::addRow("an id that names no file is skipped")
        << "[" + songJson("../x") + "," + songJson("c") + "]" << QStringList({"c"}) << false
        << false;
    // No audio is planted for "gone", and unlike a bad entry this drop is written to disk at once.
    QTest::addRow("a song without its audio is dropped")
        << "[" + songJson("a") + "," + songJson("gone") + "," + songJson("c") + "]" << QStringList({"a", "c"}) << false
        << true;
    // Each audio file below holds one byte.
    QTest::addRow("sizes that match the saved ones")
        << "[" + songJson("a", 1) + "," + songJson("b") + "," + songJson("c", 1) + "]" << QStringList({"a", "b", "c"})
        << false << false;
    // The entry for "b" says 4096 bytes but its file has one, so it goes; "c" has no saved size to
    // compare and stays.
    QTest::addRow("a song whose audio is not the size it was saved with is dropped")
        << "[" + songJson("a", 1) + "," + songJson("b", 4096) + "," + songJson("c") + "]" << QStringList({"a", "c"})
        << false << true;
    // The saved size 0 matches the file, yet the song is dropped: an empty audio file is never
    // good enough.
    QTest::addRow("an empty audio file is dropped")
        << "[" + songJson("a") + "," + songJson("empty", 0) + "]" << QStringList({"a"}) << false << true;
}

void DownloadManagerTest::catalogueIsReadEntryByEntry()
{
    QFETCH(QByteArray, catalog);
    QFETCH(QStringList, ids);
    QFETCH(bool, setAside);
    QFETCH(bool, rewritten);

    DownloadRig rig;
    // A null catalogue means no file at all; testing isEmpty() here would merge the first two
    // rows.
    if (!catalog.isNull())
        put(rig.file("catalog.json"), catalog);
    // Only a song with its audio stays listed.
    for (const char *id : {"a", "b", "c"})
        put(rig.file(QStringLiteral("audio/%1.mp3").arg(QLatin1String(id))), "x");
    put(rig.file("audio/empty.mp3"), "");
    const auto downloads = rig.makeManager();
    QStringList read;
    for (const Song &song : downloads->downloadedSongs())
        read.append(song.id);
    QCOMPARE(read, ids);
    // An unreadable catalogue is kept under another name instead of being lost to the next save.
    QCOMPARE(QFile::exists(rig.file("catalog.json.unreadable")), setAside);
    // Nothing is written until something changes; a dropped song is dropped on disk too.
    QCOMPARE(QFile::exists(rig.file("catalog.json")), !catalog.isNull() && !setAside);
    // Comparing bytes rather than songs shows that the start did not save the file again. Where a
    // song was dropped, the file must instead parse to the same list the manager holds.
    if (QFile::exists(rig.file("catalog.json")) && !rewritten)
        QCOMPARE(readAll(rig.file("catalog.json")), catalog);
    else if (rewritten)
        QCOMPARE(StrictJsonReader::read<QList<Song>>(readAll(rig.file("catalog.json"))), downloads->downloadedSongs());
    // Every row must have a catalogue after this, also those that began with none or with one set
    // aside.
    downloads->saveCatalog();
    const QByteArray saved = readAll(rig.file("catalog.json"));
    QCOMPARE(StrictJsonReader::read<QList<Song>>(saved), downloads->downloadedSongs());
    // A saved size a song came with is kept; none is made up for a song that came without one.
    QCOMPARE(saved.count("\"audioBytes\":1"), catalog.count("\"audioBytes\":1"));
    // Counts the field whatever its value. With sizes 1 for "a" and 4096 for "b", "b" is dropped
    // with its size, "c" gets none, and both counts come to 1.
    QCOMPARE(saved.count("audioBytes"), catalog.count("\"audioBytes\":1"));
}

void DownloadManagerTest::startClearsWhatNothingNeeds()
{
    DownloadRig rig;
    put(rig.file("catalog.json"), "[" + songJson("kept") + "]");
    put(rig.file("audio/kept.mp3"), "x");
    put(rig.file("artwork/kept.jpg"), "x");
    put(rig.file("lyrics/kept.json"), "{}");
    // Audio without a catalogue entry is the user's file: it stays.
    put(rig.file("audio/stray.mp3"), "x");
    // A partial goes even when its song is listed, as audio/kept.part shows, because a finished
    // song has no use for it. The last two names have the form QSaveFile gives its temporary
    // files, which stay behind when a write is cut short.
    for (const char *orphan : {"audio/gone.part", "audio/gone.part.validator", "audio/kept.part", "artwork/gone.jpg",
                               "lyrics/gone.json", "lyrics/x.json.AbC123", "catalog.json.XyZ789"})
        put(rig.file(QLatin1String(orphan)), "x");
    // A record whose song is listed, and one that cannot be read, go with their partials.
    rig.defaults.setData("tunora.pendingDownload.kept", StrictJsonWriter::write(DownloadManager::PendingDownload{
        test::songAt("kept", QUrl("https://cdn.example/kept.mp3")), "https://cdn.example/kept.mp3"}));
    rig.defaults.setData("tunora.pendingDownload.broken", "not json");
    put(rig.file("audio/broken.part"), "x");
    // A key outside the pending prefix, to show that the clearing leaves other settings alone.
    rig.defaults.setString("tunora.playbackQueue.v2", "[]");

    const auto downloads = rig.makeManager();
    QStringList files;
    QDirIterator it(rig.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(rig.root()).relativeFilePath(it.next()));
    files.sort();
    // The complete list checks both directions at once: every orphan is gone, and the stray audio
    // and the kept song's files are still there.
    QCOMPARE(files, QStringList({"artwork/kept.jpg", "audio/kept.mp3", "audio/stray.mp3", "catalog.json", "lyrics/kept.json"}));
    QCOMPARE(rig.defaults.keys("tunora.pendingDownload."), QStringList());
    QVERIFY(rig.defaults.contains("tunora.playbackQueue.v2"));
    // The record for "kept" had a usable address, so this also shows that it was dropped and not
    // resumed.
    QVERIFY(downloads->activeDownloads().isEmpty());
}

void DownloadManagerTest::refusedAddressesWriteNothing_data()
{
    QTest::addColumn<QString>("songID");
    QTest::addColumn<QString>("audio");

    // A null string leaves audioUrl unset while the empty one in the next row sets it to "", so
    // both forms of "nothing" are tried.
    QTest::addRow("no address") << "s1" << QString();
    QTest::addRow("empty address") << "s1" << "";
    QTest::addRow("not an address") << "s1" << "http://";
    QTest::addRow("a local file") << "s1" << "file:///etc/passwd";
    QTest::addRow("another scheme") << "s1" << "ftp://cdn.example/a.mp3";
    // The address is fine in this row and the next; the id alone must cause the refusal, with the
    // same message.
    QTest::addRow("an id outside its folder") << "../s1" << "https://cdn.example/a.mp3";
    QTest::addRow("an empty id") << "" << "https://cdn.example/a.mp3";
}

void DownloadManagerTest::refusedAddressesWriteNothing()
{
    QFETCH(QString, songID);
    QFETCH(QString, audio);

    DownloadRig rig;
    const auto downloads = rig.makeManager();
    Song song = test::songAt(songID, {});
    if (!audio.isNull())
        song.audioUrl = audio;
    // A cover and lyrics come with the song, so the empty folders below show that neither is
    // saved, or copied from a local file, once the audio is refused.
    song.coverURL = QUrl("file:///etc/hostname");
    test::waitFor(downloads->download(SongDetail{song, Lyrics{QStringLiteral("words"), {}}}));

    QCOMPARE(downloads->errorMessage(songID), QStringLiteral("This song has no downloadable audio."));
    QVERIFY(!downloads->isActive(songID));
    // For a song with no download, phase and progress are both -1, which keeps "none" apart from a
    // download that stands at 0.
    QCOMPARE(downloads->phase(songID), -1);
    QCOMPARE(downloads->progress(songID), -1.0);
    // Asked without a prefix: a refusal leaves no key of any kind, so no later start would try the
    // song again.
    QVERIFY(rig.defaults.keys().isEmpty());
    for (const char *folder : {"audio", "artwork", "lyrics"})
        QCOMPARE(QDir(rig.file(QLatin1String(folder))).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(QDir(rig.folder.path()).filePath("s1.json")));
}

void DownloadManagerTest::removalDeletesEveryKnownFile()
{
    DownloadRig rig;
    put(rig.file("catalog.json"), "[" + songJson("a") + "," + songJson("b") + "]");
    // Song "a" has audio under two extensions, so a removal that stopped at the first file found
    // would leave one behind.
    for (const char *file : {"audio/a.mp3", "audio/a.opus", "artwork/a.jpg", "lyrics/a.json", "audio/b.m4a"})
        put(rig.file(QLatin1String(file)), "x");
    const auto downloads = rig.makeManager();
    // The catalogue gives b.mp3 as the address but the file is b.m4a: the lookup goes by what is
    // on disk.
    QCOMPARE(downloads->localAudioURL("b"), QUrl::fromLocalFile(rig.file("audio/b.m4a")));
    QSignalSpy listed(downloads.get(), &DownloadManager::downloadedSongsChanged);
    QSignalSpy covers(downloads.get(), &DownloadManager::localArtworkChanged);

    downloads->remove("a");
    // The list changes inside remove() itself, while the files are deleted later; that is why the
    // next check waits and this one does not.
    QCOMPARE(listed.size(), 1);
    // The files go once the catalogue without the song is on disk.
    QTRY_COMPARE(covers.size(), 1);
    QCOMPARE(StrictJsonReader::read<QList<Song>>(readAll(rig.file("catalog.json"))), downloads->downloadedSongs());
    for (const char *file : {"audio/a.mp3", "audio/a.opus", "artwork/a.jpg", "lyrics/a.json"})
        QVERIFY2(!QFile::exists(rig.file(QLatin1String(file))), file);
    QCOMPARE(downloads->downloadedSongs().size(), 1);

    // Unknown ids change nothing but still rewrite the catalogue.
    downloads->remove("zzz");
    // The count runs on from the removal of "a": 2 means that an id never listed sends the signal
    // as well.
    QCOMPARE(listed.size(), 2);
    QVERIFY(QFile::exists(rig.file("audio/b.m4a")));
}

void DownloadManagerTest::extensionsAndLeadingBytes()
{
    // The address's extension wins over the content type and is put in lower case: track.MP3 gives
    // mp3 although the type says audio/mp4.
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track.MP3"), "audio/mp4"), QStringLiteral("mp3"));
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track"), "audio/mpeg"), QStringLiteral("mp3"));
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track"), "audio/mp4"), QStringLiteral("m4a"));
    // The type is compared with case, so audio/MPEG counts as unknown and falls back to m4a, as an
    // empty type does.
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track"), "audio/MPEG"), QStringLiteral("m4a"));
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track"), ""), QStringLiteral("m4a"));
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/track"), "audio/aacp"), QStringLiteral("aac"));
    // Only a known extension names the file, so that the lookups and removal find it.
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/get.php"), "audio/mpeg"), QStringLiteral("mp3"));
    // Neither the extension nor the type is known here, so the fallback names the file; whether it
    // holds audio is for looksLikeAudio to say.
    QCOMPARE(DownloadManager::fileExtension(QUrl("https://x/get.php"), "text/html"), QStringLiteral("m4a"));

    QTemporaryDir folder;
    // The size is the total length: "ID3" with 32768 gets 32765 zero bytes after it. A head longer
    // than the size is written whole.
    const auto check = [&folder](const QByteArray &head, qsizetype size) {
        const QString path = folder.filePath("f");
        put(path, head + QByteArray(std::max<qsizetype>(0, size - head.size()), '\0'));
        return DownloadManager::looksLikeAudio(path);
    };
    QVERIFY(check("ID3", 32768));
    // One byte below the minimum: 32768 passes and 32767 fails with the same head.
    QVERIFY(!check("ID3", 32767));
    // The mark "ftyp" stands at offset 4, after the four-byte length of an MPEG-4 file's first
    // box.
    QVERIFY(check(QByteArray::fromHex("00000020") + "ftypM4A ", 40000));
    // As a C string this ends at its NUL, so the head is three bytes and the padding supplies the
    // fourth.
    QVERIFY(check("\xFF\xFB\x90\x00", 40000));
    // The length field between "RIFF" and "WAVE" is zero, so the check goes by the two marks and
    // not by that number.
    QVERIFY(check("RIFF" + QByteArray(4, '\0') + "WAVE", 40000));
    // Ogg and FLAC are audio too, but their heads are refused just like a web page's.
    QVERIFY(!check("OggS", 40000));
    QVERIFY(!check("fLaC", 40000));
    QVERIFY(!check("<html>", 40000));
    QVERIFY(!DownloadManager::looksLikeAudio(folder.filePath("missing")));
}

void DownloadManagerTest::pendingRecordsAreFoundByAddress()
{
    DownloadRig rig;
    const Song song = test::songAt("b", QUrl("https://cdn.example/b.mp3"));
    // The id comes from the key, whatever the record's song says.
    rig.defaults.setData("tunora.pendingDownload.a", StrictJsonWriter::write(DownloadManager::PendingDownload{song, "https://cdn.example/b.mp3"}));
    rig.defaults.setData("tunora.pendingDownload.c", "garbage");
    DownloadManager downloads(std::nullopt, {}, rig.root(), rig.services());
    QCOMPARE(downloads.pendingSongID(QUrl("https://cdn.example/b.mp3")), std::nullopt); // dropped at start: it names another song
    // Written after the start, so nothing clears it. That the next call finds it shows that
    // pendingSongID reads the defaults at the time of the call, not a copy made when the manager
    // was built.
    rig.defaults.setData("tunora.pendingDownload.a", StrictJsonWriter::write(DownloadManager::PendingDownload{song, "https://cdn.example/b.mp3"}));
    QCOMPARE(downloads.pendingSongID(QUrl("https://cdn.example/b.mp3")), QStringLiteral("a"));
    QCOMPARE(downloads.pendingSongID(std::nullopt), std::nullopt);
    QCOMPARE(downloads.pendingSongID(QUrl("https://cdn.example/none.mp3")), std::nullopt);
    // The record is looked up by key "a" but its song comes back as stored, still with the id "b";
    // callers must not take the id from it.
    QCOMPARE(downloads.pendingSong("a"), song);
    // The unreadable record gives an empty title, not a failure.
    QCOMPARE(downloads.pendingSongTitle("c"), QString());
}

QTEST_MAIN(DownloadManagerTest)
#include "tst_downloadmanager.moc"

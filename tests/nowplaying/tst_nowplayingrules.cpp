// The now-playing views' rules: lyric line mapping in whole songs and preview windows, the
// downloaded lyrics file and the superseded loads, cover colours, and the queue badges.
#include "ArtworkAverageColor.h"
#include "CatalogError.h"
#include "CatalogLyricsSource.h"
#include "CatalogRepository.h"
#include "FixtureServer.h"
#include "ImageCache.h"
#include "LyricTimeline.h"
#include "NowPlayingLyrics.h"
#include "PlayerQueueModel.h"
#include "SongLyricsSource.h"
#include "StrictJsonWriter.h"
#include "TestPictures.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// Answers each slug when the test releases it; counts the requests.
class ScriptedLyricsSource final : public SongLyricsSource {
public:
    // QCoro tasks run at once up to their first suspension, so the request is recorded and its
    // gate stands in the table before the caller gets the task back. The slug is taken by value
    // because the coroutine still reads it after the wait.
    QCoro::Task<std::optional<Lyrics>> lyrics(QString slug, std::stop_token stop) override
    {
        requests.append(slug);
        // QHash::emplace replaces the value of a key it already has, so a second request for the
        // same slug gets a fresh gate and release() then reaches only the newer one.
        Wakeup &gate = *gates.emplace(slug, std::make_shared<Wakeup>()).value();
        // A share in the gate for as long as the coroutine lives: the table may drop its own when
        // the slug is asked for again, and the reference above would then point at a destroyed
        // object.
        auto keep = gates.value(slug);
        co_await qCoro(&gate, &Wakeup::fired);
        // The stop is looked at only after the gate opens, so a stopped request stays pending
        // until the test releases it. That is how a test makes an old answer arrive late.
        if (stop.stop_requested())
            throw Cancelled();
        // Read after the wait, as the answers are, so a test may still set the outcome between the
        // load and the release.
        if (failing.contains(slug))
            throw std::runtime_error("catalogue down");
        // A slug without a scripted answer yields an empty optional: a song without lyrics, not a
        // failure.
        co_return answers.value(slug);
    }

    // Must follow the request: the gate is made by lyrics(), so releasing a slug nobody has asked
    // for does nothing and is not remembered for a later request.
    void release(const QString &slug)
    {
        if (auto gate = gates.value(slug))
            gate->fire();
    }

    QStringList requests;
    QHash<QString, std::optional<Lyrics>> answers;
    QSet<QString> failing;
    QHash<QString, std::shared_ptr<Wakeup>> gates;
};

// The catalogue as the lyrics source sees it: song details by slug, or a failure.
class DetailsOnlyCatalog final : public CatalogRepository {
public:
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token) override
    {
        // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when
        // it awaits the result.
        if (!details.contains(slug))
            throw CatalogError::notFound();
        co_return details.value(slug);
    }
    // This and the overrides below contain no co_return, which makes them ordinary functions: they
    // throw at the call itself, before there is a task to await.
    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token) override { throw CatalogError::notFound(); }
    QCoro::Task<SearchCatalog> search(QString, std::stop_token) override { throw CatalogError::notFound(); }
    QCoro::Task<Artist> artist(QString, std::stop_token) override { throw CatalogError::notFound(); }
    QCoro::Task<QList<Song>> songs(Artist, std::stop_token) override { throw CatalogError::notFound(); }
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token) override { throw CatalogError::notFound(); }

    QHash<QString, SongDetail> details;
};

// The end time comes last here so that it can be left out, while LyricLine takes it second; the
// body swaps the two.
LyricLine line(std::optional<double> time, const QString &text, std::optional<double> endTime = std::nullopt)
{
    return LyricLine{time, endTime, text};
}

// Lines start 10 s apart from 0 and have no end time: three texts get 0, 10 and 20 s. All of them
// are timed.
Lyrics lyricsOf(std::initializer_list<QString> texts)
{
    Lyrics lyrics;
    double time = 0;
    for (const QString &text : texts) {
        lyrics.lines.append(line(time, text));
        time += 10;
    }
    return lyrics;
}

// The id and the slug differ on purpose: for "A" the downloaded file is lyrics/A.json, while the
// sources are asked for "slug-A".
Song song(const QString &id)
{
    Song song;
    song.id = id;
    song.slug = QStringLiteral("slug-") + id;
    song.title = QStringLiteral("Title ") + id;
    return song;
}

// Runs the event loop until the task is done, for 10 s at most. An empty result means that it did
// not finish, which includes a task that threw, since `done` is then never set. When T is itself
// an optional, the outer one tells of finishing and the inner one holds the answer.
template<typename T>
std::optional<T> runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters: those are kept in the
    // coroutine's frame, whereas captures would die with the temporary lambda at the end of the
    // statement.
    [](QCoro::Task<T> task, std::optional<T> &result, bool &done) -> QCoro::Task<> {
        result = co_await std::move(task);
        done = true;
    }(std::move(task), result, done);
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return std::nullopt;
    return result;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// QFETCH reads the row's columns by name. A column's name and type must therefore agree in both.
class NowPlayingRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void activeLineFollowsThePlayableWindow_data()
    {
        QTest::addColumn<double>("windowStart");
        QTest::addColumn<double>("windowDuration");
        QTest::addColumn<bool>("wholeSong");
        QTest::addColumn<double>("position");
        // Index into the full list of lines, the untimed one at 2 included; -1 when no line is
        // active.
        QTest::addColumn<int>("expected");

        // Lines at 5, 20, 40 (ends 50) and 70 s; an untimed line between.
        QTest::newRow("before the first line") << 0.0 << 120.0 << true << 2.0 << -1;
        QTest::newRow("on the first line") << 0.0 << 120.0 << true << 5.0 << 0;
        // At 25 s the line begun at 20 s stays active: the untimed line at index 2 neither takes
        // over nor ends the search, as the line at 40 s would still be found behind it.
        QTest::newRow("untimed line is skipped") << 0.0 << 120.0 << true << 25.0 << 1;
        QTest::newRow("last line until the duration") << 0.0 << 120.0 << true << 100.0 << 4;
        // A duration of 0 does not stop a whole song from being followed, in contrast to the empty
        // preview window in the last row.
        QTest::newRow("whole song, duration unknown") << 0.0 << 0.0 << true << 30.0 << 1;
        // A guest hears 30 s from 35 s: the window holds the lines at 40 s only.
        QTest::newRow("preview, line started before the window") << 35.0 << 30.0 << false << 1.0 << -1;
        // The position counts from the start of the window: 35 + 6 = 41 s in the song, just past
        // the line at 40 s.
        QTest::newRow("preview, line inside the window") << 35.0 << 30.0 << false << 6.0 << 3;
        // 35 + 30 = 65 s in the song. The line at 40 s is still expected although its own end, 50
        // s, has passed: it stays until another line takes over.
        QTest::newRow("preview, end of the window") << 35.0 << 30.0 << false << 30.0 << 3;
        QTest::newRow("preview from the start") << 0.0 << 30.0 << false << 21.0 << 1;
        QTest::newRow("preview, empty window") << 35.0 << 0.0 << false << 6.0 << -1;
    }

    void activeLineFollowsThePlayableWindow()
    {
        QFETCH(double, windowStart);
        QFETCH(double, windowDuration);
        QFETCH(bool, wholeSong);
        QFETCH(double, position);
        QFETCH(int, expected);
        const QList<LyricLine> lines{line(5, "a"), line(20, "b"), line(std::nullopt, "untimed"), line(40, "c", 50),
                                     line(70, "d")};
        const LyricTimeline timeline{windowStart, windowDuration, wholeSong};
        const auto index = timeline.activeIndex(lines, position);
        // The index is unsigned or signed as the timeline likes; turned into an int here so that
        // "no line" can be written as -1 in the rows.
        QCOMPARE(index ? int(*index) : -1, expected);
    }

    void clickOnALineSeeksWithinTheWindow_data()
    {
        QTest::addColumn<double>("windowStart");
        QTest::addColumn<double>("windowDuration");
        QTest::addColumn<bool>("wholeSong");
        QTest::addColumn<double>("lineTime");
        QTest::addColumn<bool>("timed");
        // A share of the playable window, not seconds.
        QTest::addColumn<double>("expected"); // -1: no seek

        QTest::newRow("30 s of 120") << 0.0 << 120.0 << true << 30.0 << true << 0.25;
        QTest::newRow("untimed line") << 0.0 << 120.0 << true << 30.0 << false << -1.0;
        // Nothing can be sought in a length of 0, and dividing by it would give no usable
        // fraction.
        QTest::newRow("duration 0") << 0.0 << 0.0 << true << 30.0 << true << -1.0;
        // (45 - 30) / 30 = 0.5: the distance from the window's start over the window's length.
        QTest::newRow("preview, line inside") << 30.0 << 30.0 << false << 45.0 << true << 0.5;
        QTest::newRow("preview, line before the window") << 30.0 << 30.0 << false << 10.0 << true << -1.0;
        // 60 s is exactly the window's end, 30 + 30, so the end itself is already outside.
        QTest::newRow("preview, line after the window") << 30.0 << 30.0 << false << 60.0 << true << -1.0;
    }

    void clickOnALineSeeksWithinTheWindow()
    {
        QFETCH(double, windowStart);
        QFETCH(double, windowDuration);
        QFETCH(bool, wholeSong);
        QFETCH(double, lineTime);
        QFETCH(bool, timed);
        QFETCH(double, expected);
        const LyricTimeline timeline{windowStart, windowDuration, wholeSong};
        // The column holds a plain double, so the line without a time is built here from the
        // `timed` flag.
        const auto fraction = timeline.seekFraction(line(timed ? std::optional(lineTime) : std::nullopt, "x"));
        // -1 cannot be mistaken for a real answer, as a fraction within the window is not
        // negative.
        QCOMPARE(fraction.value_or(-1.0), expected);
    }

    void lyricsFileStaysInsideTheDownloadsFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("songID");
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: none

        QTest::newRow("plain id") << "/downloads" << "song-1" << "lyrics/song-1.json";
        QTest::newRow("no downloads folder") << "" << "song-1" << "";
        QTest::newRow("empty id") << "/downloads" << "" << "";
        QTest::newRow("parent folder") << "/downloads" << "../../etc/passwd" << "";
        QTest::newRow("sub folder") << "/downloads" << "a/b" << "";
        // A backslash is an ordinary character in a Unix file name, yet it is refused like the
        // slash.
        QTest::newRow("backslash") << "/downloads" << "..\\x" << "";
        QTest::newRow("dot dot") << "/downloads" << ".." << "";
    }

    void lyricsFileStaysInsideTheDownloadsFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, songID);
        QFETCH(QString, expected);
        const auto path = NowPlayingLyrics::lyricsFilePath(folder, songID);
        // "None" is compared as an empty string; joining the folder with an empty name would give
        // the folder itself.
        QCOMPARE(path.value_or(QString()), expected.isEmpty() ? QString() : QDir(folder).filePath(expected));
    }

    void downloadedLyricsComeFirstAndABadFileAsksTheCatalogue()
    {
        QTemporaryDir downloads;
        QDir(downloads.path()).mkpath(QStringLiteral("lyrics"));
        QFile good(downloads.filePath(QStringLiteral("lyrics/A.json")));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(StrictJsonWriter::write(lyricsOf({"from the file"})));
        // Closing writes out what QFile has buffered; the load below would otherwise find an
        // incomplete file.
        good.close();
        QFile bad(downloads.filePath(QStringLiteral("lyrics/B.json")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Well-formed JSON with a number where text belongs, so the file opens and parses and
        // fails only when it is read as lyrics.
        bad.write("{\"plainText\": 12}");
        bad.close();

        ScriptedLyricsSource source;
        source.answers.insert(QStringLiteral("slug-B"), lyricsOf({"from the catalogue"}));
        NowPlayingLyrics lyrics;
        QSignalSpy loading(&lyrics, &NowPlayingLyrics::isLoadingChanged);

        lyrics.load(song("A"), downloads.path(), &source);
        // Checked without running the event loop: lyrics from a file are there when load()
        // returns, with no request made and no change of the loading state.
        QCOMPARE(lyrics.lineTexts(), QStringList{"from the file"});
        QVERIFY(source.requests.isEmpty());
        QCOMPARE(loading.count(), 0);

        lyrics.load(song("B"), downloads.path(), &source);
        // The unreadable file leads to a request within the same call, before the event loop runs.
        QCOMPARE(source.requests, QStringList{"slug-B"});
        QVERIFY(lyrics.isLoading());
        source.release(QStringLiteral("slug-B"));
        QTRY_VERIFY(!lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"from the catalogue"});

        // A failed request leaves no lyrics of the song before.
        source.failing.insert(QStringLiteral("slug-C"));
        // Song C has no file, so the source is asked; the lines of B are what a failure could
        // leave behind.
        lyrics.load(song("C"), downloads.path(), &source);
        source.release(QStringLiteral("slug-C"));
        QTRY_VERIFY(!lyrics.isLoading());
        QVERIFY(!lyrics.lyrics());

        lyrics.load(std::nullopt, downloads.path(), &source);
        QVERIFY(!lyrics.lyrics());
    }

    void aSupersededLoadNeverOverwritesTheCurrentSong()
    {
        ScriptedLyricsSource source;
        source.answers.insert(QStringLiteral("slug-A"), lyricsOf({"old song"}));
        source.answers.insert(QStringLiteral("slug-B"), lyricsOf({"new song"}));
        NowPlayingLyrics lyrics;

        // Without a downloads folder both songs go to the source, and both requests are pending at
        // once, each behind its own gate.
        lyrics.load(song("A"), QString(), &source);
        lyrics.load(song("B"), QString(), &source);
        source.release(QStringLiteral("slug-B"));
        QTRY_VERIFY(!lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"new song"});
        // The old song's answer comes late: it is dropped.
        source.release(QStringLiteral("slug-A"));
        // That nothing happens cannot be waited for as a condition, so the event loop gets 50 ms
        // in which a late answer could do its harm.
        QTest::qWait(50);
        QCOMPARE(lyrics.lineTexts(), QStringList{"new song"});

        // A request still running when the song goes away leaves no spinner behind.
        lyrics.load(song("C"), QString(), &source);
        QVERIFY(lyrics.isLoading());
        // The loading state must end in this call, while the request for C is still held at its
        // gate.
        lyrics.load(std::nullopt, QString(), &source);
        QVERIFY(!lyrics.isLoading());
        source.release(QStringLiteral("slug-C"));
        QTest::qWait(50);
        QVERIFY(!lyrics.lyrics());
        QVERIFY(!lyrics.isLoading());
    }

    // The next song's lyrics load: the lines of the song before are gone at once, so that none is
    // shown, followed or clicked against the new song. The same song loaded again (another
    // folder or source) keeps its own lines until the new ones are read.
    void theLinesOfTheSongBeforeGoAtOnce()
    {
        QTemporaryDir downloads;
        QDir(downloads.path()).mkpath(QStringLiteral("lyrics"));
        QFile file(downloads.filePath(QStringLiteral("lyrics/A.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(StrictJsonWriter::write(lyricsOf({"first song"})));
        file.close();
        ScriptedLyricsSource source;
        source.answers.insert(QStringLiteral("slug-B"), lyricsOf({"second song"}));
        NowPlayingLyrics lyrics;

        lyrics.load(song("A"), downloads.path(), &source);
        QCOMPARE(lyrics.lineTexts(), QStringList{"first song"});
        // Made after the first load, so it counts only the changes from the switch to B on.
        QSignalSpy changed(&lyrics, &NowPlayingLyrics::lyricsChanged);
        lyrics.load(song("B"), downloads.path(), &source);
        QVERIFY(lyrics.isLoading());
        QVERIFY(!lyrics.lyrics());
        QVERIFY(!lyrics.hasTimedLines());
        QCOMPARE(lyrics.lineTexts(), QStringList());
        // One change, the clearing, before the source has answered.
        QCOMPARE(changed.count(), 1);
        source.release(QStringLiteral("slug-B"));
        QTRY_VERIFY(!lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"second song"});

        // A second source with gates of its own, so the reload stays pending until this one is
        // released.
        ScriptedLyricsSource other;
        other.answers.insert(QStringLiteral("slug-B"), lyricsOf({"second song, again"}));
        // The same song with the last argument set: a new request starts, but the old lines stay
        // up while it runs.
        lyrics.load(song("B"), downloads.path(), &other, true);
        QVERIFY(lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"second song"});
        other.release(QStringLiteral("slug-B"));
        QTRY_VERIFY(!lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"second song, again"});
    }

    void catalogueLyricsFillTheViews()
    {
        auto catalog = std::make_shared<DetailsOnlyCatalog>();
        SongDetail withLyrics;
        withLyrics.lyrics = lyricsOf({"from the song page"});
        catalog->details.insert(QStringLiteral("slug-A"), withLyrics);
        // Details that exist but carry no lyrics; the slug "gone" below has no details at all and
        // ends in notFound. Both must leave the views empty.
        catalog->details.insert(QStringLiteral("slug-B"), SongDetail{});
        CatalogLyricsSource source(catalog);
        NowPlayingLyrics lyrics;

        lyrics.load(song("A"), QString(), &source);
        QTRY_VERIFY(!lyrics.isLoading());
        QCOMPARE(lyrics.lineTexts(), QStringList{"from the song page"});
        lyrics.load(song("B"), QString(), &source);
        QTRY_VERIFY(!lyrics.isLoading());
        QVERIFY(!lyrics.lyrics());
        // Loads lines again so that the failing load after it has something to clear.
        lyrics.load(song("A"), QString(), &source);
        QTRY_VERIFY(lyrics.lyrics().has_value());
        lyrics.load(song("gone"), QString(), &source);
        QTRY_VERIFY(!lyrics.isLoading());
        QVERIFY(!lyrics.lyrics());
    }

    void averageColorOfAnImage()
    {
        QImage solid(8, 8, QImage::Format_RGB32);
        solid.fill(QColor(10, 200, 30));
        QCOMPARE(averageColor(solid), std::optional(QColor(10, 200, 30)));

        // Half the pixels are black and half (200, 100, 50), so each channel averages to half its
        // value: (100, 50, 25).
        QImage halves(4, 2, QImage::Format_ARGB32);
        halves.fill(QColor(0, 0, 0));
        for (int y = 0; y < 2; ++y)
            for (int x = 2; x < 4; ++x)
                halves.setPixelColor(x, y, QColor(200, 100, 50));
        QCOMPARE(averageColor(halves), std::optional(QColor(100, 50, 25)));
        QVERIFY(!averageColor(QImage()));
    }

    void artworkColorOverHttpAndFromADownloadedCover_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expectColor");
        QTest::newRow("200 with a picture") << "/cover.png" << true;
        QTest::newRow("404") << "/missing.png" << false;
        QTest::newRow("204") << "/empty.png" << false;
        QTest::newRow("not a picture") << "/page.html" << false;
        QTest::newRow("downloaded cover") << "file" << true;
        // Local files only from the downloads folder, and only regular files: a pipe there would
        // block its reader for ever.
        QTest::newRow("a picture outside the downloads") << "elsewhere" << false;
        QTest::newRow("a path leading out of the downloads") << "dotdot" << false;
        QTest::newRow("a pipe in the downloads") << "fifo" << false;
        QTest::newRow("no address") << "" << false;
    }

    void artworkColorOverHttpAndFromADownloadedCover()
    {
        QFETCH(QString, path);
        QFETCH(bool, expectColor);
        QImage image(6, 6, QImage::Format_RGB32);
        image.fill(QColor(40, 80, 120));
        FixtureServer server;
        // The four answers differ in status and body: a picture, an error status, a success
        // without a body, and a success whose body is not a picture. Only the first may give a
        // colour.
        server.respond("GET", "/cover.png", FixtureResponse::ok(pngFile(image), "image/png"));
        server.respond("GET", "/missing.png", FixtureResponse::withStatus(404, "gone"));
        server.respond("GET", "/empty.png", FixtureResponse::withStatus(204, ""));
        server.respond("GET", "/page.html", FixtureResponse::ok("<html>error</html>", "text/html"));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("downloads")));
        const QString downloads = dir.filePath(QStringLiteral("downloads"));
        const QString file = downloads + QStringLiteral("/A.jpg");
        // The format argument overrides the .jpg suffix. PNG is lossless, so the colour can be
        // compared exactly, and the reader has to go by the content and not by the name.
        QVERIFY(image.save(file, "PNG"));
        const QString outside = dir.filePath(QStringLiteral("B.jpg"));
        // The same valid picture one folder up: a refusal can then only come from where the file
        // lies.
        QVERIFY(image.save(outside, "PNG"));
        const QString fifo = downloads + QStringLiteral("/C.jpg");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ImageCache pictures(dir.filePath(QStringLiteral("cache")), std::make_shared<URLSessionHTTPClient>());
        pictures.setLocalFolder(downloads);
        // The shared cache is set for the whole process, and the colour request below is handed
        // only a client and an address.
        ImageCache::setShared(&pictures);
        // Declared after the cache, so it runs before the cache is destroyed, also when a failed
        // check returns early; the shared pointer never outlives what it points to.
        const auto unshare = qScopeGuard([] { ImageCache::setShared(nullptr); });

        // Stays empty for the row without an address. The "dotdot" address begins with the
        // downloads folder as text but leads to B.jpg outside it, so comparing prefixes alone
        // would let it pass.
        std::optional<QUrl> url;
        if (path == u"file")
            url = QUrl::fromLocalFile(file);
        else if (path == u"elsewhere")
            url = QUrl::fromLocalFile(outside);
        else if (path == u"dotdot")
            url = QUrl::fromLocalFile(downloads + QStringLiteral("/../B.jpg"));
        else if (path == u"fifo")
            url = QUrl::fromLocalFile(fifo);
        else if (!path.isEmpty())
            url = server.url(path.toUtf8());
        URLSessionHTTPClient client;
        const auto color = runTask(averageArtworkColor(client, url));
        // The outer optional says that the request finished within runTask's time, which for the
        // pipe means that nobody blocked on it; the inner one says whether a colour was found.
        QVERIFY(color.has_value());
        QCOMPARE(color->has_value(), expectColor);
        if (expectColor)
            QCOMPARE(**color, QColor(40, 80, 120));
    }

    void mixEntriesCarryTheirBadge_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("badge");
        // Only the two mix sources have a badge, and they must be told apart by the whole word,
        // since "mix_local" also begins with "mix".
        QTest::newRow("ranked on the device") << "mix_local" << "Reasoned";
        QTest::newRow("mix") << "mix" << "Auto Mix";
        QTest::newRow("catalog") << "catalog" << "";
        QTest::newRow("recommendation") << "recommendation" << "";
    }

    void mixEntriesCarryTheirBadge()
    {
        QFETCH(QString, source);
        QFETCH(QString, badge);
        QCOMPARE(PlayerQueueModel::badge(source), badge);
    }
};

// Starts a QCoreApplication only: images and colours need no GUI application, and the event loop
// that the waits and the coroutines rely on is there all the same.
QTEST_GUILESS_MAIN(NowPlayingRulesTest)
#include "tst_nowplayingrules.moc"

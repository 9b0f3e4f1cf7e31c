/*
 * Checks the rules behind the song and artist pages against tables of cases: which state a page
 * shows, what the download control offers, and how counts, labels, links and share addresses read.
 * A slot ending in _data fills the table, and Qt Test then runs the slot of the same name once per
 * row, which fetches its columns by name and type. Most cases pass plain values to static
 * functions of the two view models. The playback and offline cases build their own rig inside the
 * test function, so no state passes from one row to the next.
 */
#include "ArtistDetailViewModel.h"
#include "DownloadFixtures.h"
#include "DownloadRig.h"
#include "PlaybackRig.h"
#include "SongDetailViewModel.h"
#include "StrictJsonWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

using PageState = SongDetailViewModel::PageState;
using Face = SongDetailViewModel::DownloadFace;
using Action = SongDetailViewModel::DownloadAction;
using Phase = DownloadManager::DownloadPhase;
using Content = ArtistDetailViewModel::Content;

// Table columns hold their values through Qt's meta-type system, so the types used as columns are
// declared to it here, at global scope as the macro requires.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<tunora::SocialLink>)

namespace {

// Derives the slug and title from the id, so song("s1") has the slug "slug-s1" and the title
// "Title s1". Leaving out the second argument gives a song with audio; std::nullopt gives one
// without.
Song song(const QString &id, std::optional<QString> audio = QStringLiteral("https://cdn.test/a.mp3"))
{
    Song song{.id = id, .slug = "slug-" + id, .title = "Title " + id};
    song.audioUrl = std::move(audio);
    return song;
}

} // namespace

// The rules of the song and artist pages, case by case.
class DetailRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whatTheSongPageShows_data();
    void whatTheSongPageShows();
    void whatTheArtistPageShows_data();
    void whatTheArtistPageShows();
    void playableFromTheNetworkOrADownload_data();
    void playableFromTheNetworkOrADownload();
    void downloadControl_data();
    void downloadControl();
    void downloadProgressLabel_data();
    void downloadProgressLabel();
    void compactCount_data();
    void compactCount();
    void socialLinks_data();
    void socialLinks();
    void capitalizedLabels_data();
    void capitalizedLabels();
    void yearAndCounts_data();
    void yearAndCounts();
    void shareAddress_data();
    void shareAddress();
    void togglePlayback_data();
    void togglePlayback();
    void offlineCopy_data();
    void offlineCopy();
};

// The rows fix an order of precedence: loading first, then an error, then a loaded song, then
// nothing. Being online matters only to an error, where it picks between Failure and
// OfflineFailure; a loaded song shows either way. The first row sets every rival at once to prove
// that loading beats them all.
void DetailRulesTest::whatTheSongPageShows_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<PageState>("expected");

    QTest::addRow("loading wins over everything") << true << true << false << true << PageState::Loading;
    QTest::addRow("failed online") << false << true << true << false << PageState::Failure;
    QTest::addRow("failed offline") << false << true << false << false << PageState::OfflineFailure;
    QTest::addRow("an error hides a loaded song") << false << true << true << true << PageState::Failure;
    QTest::addRow("loaded") << false << false << true << true << PageState::Loaded;
    QTest::addRow("loaded offline") << false << false << false << true << PageState::Loaded;
    QTest::addRow("nothing") << false << false << true << false << PageState::Empty;
}

void DetailRulesTest::whatTheSongPageShows()
{
    QFETCH(bool, loading);
    QFETCH(bool, error);
    QFETCH(bool, online);
    QFETCH(bool, detail);
    QFETCH(PageState, expected);
    // Four bools in a row compile in any order, so a swapped pair would show only as failing rows.
    // The order here is loading, error, online, detail.
    QCOMPARE(SongDetailViewModel::pageStateFor(loading, error, online, detail), expected);
}

// Being offline without an artist comes before loading and failure here, unlike on the song page,
// where loading comes first. An artist already held still shows offline. Online, loading or an
// error hides the artist even when there is one.
void DetailRulesTest::whatTheArtistPageShows_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("artist");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("error");
    QTest::addColumn<Content>("expected");

    QTest::addRow("offline without an artist, loading") << false << false << true << false << Content::Offline;
    QTest::addRow("offline without an artist, failed") << false << false << false << true << Content::Offline;
    QTest::addRow("offline with an artist") << false << true << false << false << Content::Loaded;
    QTest::addRow("online, loading") << true << false << true << false << Content::Loading;
    QTest::addRow("reloading hides the artist") << true << true << true << false << Content::Loading;
    QTest::addRow("failed songs hide the artist") << true << true << false << true << Content::Failure;
    QTest::addRow("loaded") << true << true << false << false << Content::Loaded;
    QTest::addRow("nothing") << true << false << false << false << Content::Empty;
}

void DetailRulesTest::whatTheArtistPageShows()
{
    QFETCH(bool, online);
    QFETCH(bool, artist);
    QFETCH(bool, loading);
    QFETCH(bool, error);
    QFETCH(Content, expected);
    // The flags go in a different order from pageStateFor: online and the artist come first, then
    // loading and the error.
    QCOMPARE(ArtistDetailViewModel::contentFor(online, artist, loading, error), expected);
}

// Either source is enough on its own. The second row is a song whose audio address is gone but
// whose download remains.
void DetailRulesTest::playableFromTheNetworkOrADownload_data()
{
    QTest::addColumn<bool>("hasAudio");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("expected");
    QTest::addRow("audio") << true << false << true;
    QTest::addRow("downloaded without audio") << false << true << true;
    QTest::addRow("neither") << false << false << false;
}

void DetailRulesTest::playableFromTheNetworkOrADownload()
{
    QFETCH(bool, hasAudio);
    QFETCH(bool, downloaded);
    QFETCH(bool, expected);
    Song withVideo = song("s1", hasAudio ? std::optional<QString>("https://cdn.test/a.mp3") : std::nullopt);
    // A video link does not make a song playable.
    withVideo.lyricsVideoUrl = QStringLiteral("https://video.test/v");
    QCOMPARE(SongDetailViewModel::isPlayable(withVideo, downloaded), expected);
}

// Face and action follow different orders. The face looks at the transfer first, then at the
// download; the action looks at the download first, then the transfer, then the audio. The last
// row is where they part: downloaded and active at 0.5 shows the Ring, yet a click asks to confirm
// removal.
void DetailRulesTest::downloadControl_data()
{
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hasAudio");
    QTest::addColumn<double>("progress");
    QTest::addColumn<Face>("face");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Action>("action");

    QTest::addRow("not downloaded") << false << false << true << 0.0 << Face::Arrow << true << "Download"
                                    << Action::Download;
    QTest::addRow("no audio") << false << false << false << 0.0 << Face::Arrow << false << "Download" << Action::None;
    // A progress of 0.0 counts as unknown and gives the Spinner; the next row's 0.423 gives the
    // Ring.
    QTest::addRow("active, no progress") << false << true << true << 0.0 << Face::Spinner << true << "Stop download"
                                         << Action::Cancel;
    QTest::addRow("active with progress") << false << true << true << 0.423 << Face::Ring << true << "Stop download"
                                          << Action::Cancel;
    // Stopping needs no audio address, so a running transfer stays enabled where an idle song
    // without audio is disabled.
    QTest::addRow("active without audio can stop") << false << true << false << 0.0 << Face::Spinner << true
                                                   << "Stop download" << Action::Cancel;
    QTest::addRow("downloaded") << true << false << true << 0.0 << Face::Check << true << "Remove download"
                                << Action::ConfirmRemoval;
    QTest::addRow("downloaded without audio") << true << false << false << 0.0 << Face::Check << true
                                              << "Remove download" << Action::ConfirmRemoval;
    QTest::addRow("downloaded and active: the face shows the transfer, the click removes")
        << true << true << true << 0.5 << Face::Ring << true << "Remove download" << Action::ConfirmRemoval;
}

void DetailRulesTest::downloadControl()
{
    QFETCH(bool, downloaded);
    QFETCH(bool, active);
    QFETCH(bool, hasAudio);
    QFETCH(double, progress);
    QFETCH(Face, face);
    QFETCH(bool, enabled);
    QFETCH(QString, name);
    QFETCH(Action, action);
    const auto control = SongDetailViewModel::downloadControlFor(downloaded, active, hasAudio, progress);
    QCOMPARE(control.face, face);
    QCOMPARE(control.enabled, enabled);
    // Opacity follows from enabled and so has no column: 0.5 for the one disabled row, "no audio",
    // and 1.0 for the others.
    QCOMPARE(control.opacity, enabled ? 1.0 : 0.5);
    QCOMPARE(control.accessibleName, name);
    QCOMPARE(control.action, action);
}

// While downloading, the label uses the best figure it has: a percentage when progress is above
// zero, else the bytes so far, else an ellipsis alone. The other phases have fixed words whatever
// the numbers.
void DetailRulesTest::downloadProgressLabel_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<double>("progress");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::addRow("queued") << Phase::Queued << 0.0 << qint64(0) << "Queued\u2026";
    QTest::addRow("resolving") << Phase::Resolving << 0.0 << qint64(0) << "Finding stream\u2026";
    QTest::addRow("percent") << Phase::Downloading << 0.423 << qint64(10) << "Downloading 42%";
    // 0.999 is 99.9 percent, which rounding would turn into 100 while bytes are still to come.
    QTest::addRow("never 100 before the end") << Phase::Downloading << 0.999 << qint64(10) << "Downloading 99%";
    // 5,242,880 bytes are 5 times 1,048,576, so a megabyte here is 1024 times 1024 bytes. By the
    // same measure the single byte of the next row reads 0.0.
    QTest::addRow("bytes, no total") << Phase::Downloading << 0.0 << qint64(5'242'880) << "Downloading 5.0 MB";
    QTest::addRow("one byte") << Phase::Downloading << 0.0 << qint64(1) << "Downloading 0.0 MB";
    QTest::addRow("nothing yet") << Phase::Downloading << 0.0 << qint64(0) << "Downloading\u2026";
    QTest::addRow("finalizing") << Phase::Finalizing << 1.0 << qint64(9) << "Saving\u2026";
}

void DetailRulesTest::downloadProgressLabel()
{
    QFETCH(Phase, phase);
    QFETCH(double, progress);
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    // The figure keeps its point whatever the user's locale.
    const QLocale before;
    // German writes a decimal comma, so a label formatted with the default locale would read "5,0
    // MB" and fail its row.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString label = SongDetailViewModel::downloadProgressLabel(phase, progress, bytes);
    // The old default goes back before the comparison, because a failing QCOMPARE returns from the
    // function at once and would leave German set for the rows after it.
    QLocale::setDefault(before);
    QCOMPARE(label, expected);
}

// Numbers below 1,000, negative ones included, are written as they are. From 1,000 one decimal is
// kept and a zero decimal dropped: 1,234 gives 1.2K, and 9,999 rounds to 10.0 and reads 10K. From
// 10,000 the thousands are cut, not rounded, so 15,999 gives 15K and 999,999 gives 999K. Millions
// keep their decimal beyond ten: 12,345,678 gives 12.3M.
void DetailRulesTest::compactCount_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");
    // addRow takes a printf format, so the count is cast to the type that %lld reads. Each row is
    // named after its count.
    for (const auto &[count, text] : std::initializer_list<std::pair<qint64, const char *>>{
             {0, "0"}, {-5, "-5"}, {1, "1"}, {999, "999"}, {1'000, "1K"}, {1'234, "1.2K"}, {9'999, "10K"},
             {10'000, "10K"}, {15'999, "15K"}, {999'999, "999K"}, {1'000'000, "1M"}, {1'500'000, "1.5M"},
             {12'345'678, "12.3M"}})
        QTest::addRow("%lld", static_cast<long long>(count)) << count << QString::fromUtf8(text);
}

void DetailRulesTest::compactCount()
{
    QFETCH(qint64, count);
    QFETCH(QString, expected);
    QCOMPARE(ArtistDetailViewModel::compactCount(count), expected);
    // The pill's label: singular only for exactly one.
    QCOMPARE(ArtistDetailViewModel::countLabel(count, "Follower", "Followers"),
             count == 1 ? QStringLiteral("Follower") : QStringLiteral("Followers"));
}

// Covers both halves of shownSocialLinks: which links are kept, and the order they come in.
// Sorting is by the label as served, before any capitalizing, so "S" (0x53) and "Y" (0x59) come
// before "i" (0x69).
void DetailRulesTest::socialLinks_data()
{
    QTest::addColumn<QList<SocialLink>>("links");
    QTest::addColumn<QStringList>("labels");

    QTest::addRow("upper case first, by code point")
        << QList<SocialLink>{{"instagram", "https://i.test/a"}, {"YouTube", "https://y.test/a"},
                             {"Spotify", "https://s.test/a"}}
        << QStringList{"Spotify", "YouTube", "instagram"};
    QTest::addRow("equal labels keep their order")
        << QList<SocialLink>{{"site", "https://b.test"}, {"Blog", "https://c.test"}, {"site", "https://a.test"}}
        << QStringList{"Blog", "site", "site"};
    // Of these links only the http one passes. Other schemes are dropped, and so are text that is
    // no address and an empty address. The https links in the other rows show that https passes
    // too.
    QTest::addRow("only web addresses get a cell")
        << QList<SocialLink>{{"Website", "file:///etc/passwd"}, {"Press", "javascript:alert(1)"},
                             {"X", "not a url"}, {"Mail", "mailto:a@b.test"}, {"Empty", ""},
                             {"Web", "http://web.test/a"}}
        << QStringList{"Web"};
    // The note is U+1F3B5, stored in UTF-16 as the pair D83C DFB5. Compared unit by unit, D83C
    // would sort before FFFD; compared by code point, FFFD comes before 1F3B5, which is the order
    // expected here.
    QTest::addRow("beyond the basic plane")
        << QList<SocialLink>{{"\U0001F3B5 music", "https://m.test"}, {"\uFFFD", "https://r.test"}}
        << QStringList{"\uFFFD", "\U0001F3B5 music"};
}

void DetailRulesTest::socialLinks()
{
    QFETCH(QList<SocialLink>, links);
    QFETCH(QStringList, labels);
    QStringList shown;
    for (const SocialLink &link : ArtistDetailViewModel::shownSocialLinks(links))
        shown.append(link.label);
    QCOMPARE(shown, labels);
}

// Each word gets a capital first letter and small letters after it, so capitals inside a word are
// lost: "YouTube" becomes "Youtube". An empty label stays empty.
void DetailRulesTest::capitalizedLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");
    QTest::addRow("lower") << "instagram" << "Instagram";
    QTest::addRow("inner capitals") << "YouTube" << "Youtube";
    QTest::addRow("words") << "apple music" << "Apple Music";
    QTest::addRow("upper") << "TIKTOK" << "Tiktok";
    QTest::addRow("empty") << "" << "";
}

void DetailRulesTest::capitalizedLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QCOMPARE(ArtistDetailViewModel::capitalized(label), expected);
}

// The year is the first four characters after a middle dot and a space, with no parsing as a date,
// so "24" is kept as it is. An empty date still gets the dot, while a missing one gives an empty
// text.
void DetailRulesTest::yearAndCounts_data()
{
    QTest::addColumn<std::optional<QString>>("releaseDate");
    QTest::addColumn<QString>("year");
    QTest::addRow("a date") << std::optional<QString>("2024-06-14") << "\u00B7 2024";
    QTest::addRow("shorter than a year") << std::optional<QString>("24") << "\u00B7 24";
    QTest::addRow("empty") << std::optional<QString>("") << "\u00B7 ";
    QTest::addRow("none") << std::optional<QString>() << "";
}

void DetailRulesTest::yearAndCounts()
{
    QFETCH(std::optional<QString>, releaseDate);
    QFETCH(QString, year);
    QCOMPARE(SongDetailViewModel::yearText(releaseDate), year);
    // These three comparisons do not depend on the row. The locale passed in sets the grouping, a
    // comma for the United States and a point for Germany, and the word is appended unchanged.
    QCOMPARE(SongDetailViewModel::countText(182340, "plays", QLocale(QLocale::English, QLocale::UnitedStates)),
             QStringLiteral("182,340 plays"));
    QCOMPARE(SongDetailViewModel::countText(1234567, "views", QLocale(QLocale::German, QLocale::Germany)),
             QStringLiteral("1.234.567 views"));
    QCOMPARE(SongDetailViewModel::countText(0, "plays", QLocale(QLocale::English, QLocale::UnitedStates)),
             QStringLiteral("0 plays"));
}

// The slug has to stay one path segment. A slash becomes %2F, "?" becomes %3F, "#" becomes %23 and
// a space %20, so none of them can start a new segment, a query or a fragment. Characters beyond
// ASCII are escaped as their UTF-8 bytes.
void DetailRulesTest::shareAddress_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("expected");
    QTest::addRow("plain") << "kigali-nights" << "https://tunora.app/songs/kigali-nights";
    QTest::addRow("a slash stays in its segment") << "a/../b" << "https://tunora.app/songs/a%2F..%2Fb";
    QTest::addRow("query and fragment characters") << "a?b#c d" << "https://tunora.app/songs/a%3Fb%23c%20d";
    QTest::addRow("non-ASCII") << "umutima-\u00E9" << "https://tunora.app/songs/umutima-%C3%A9";
    QTest::addRow("empty: no address") << "" << "";
    // Percent-encoding leaves dots alone, and as whole segments "." and ".." mean the current and
    // the parent folder. Such slugs therefore give no address at all, like the empty one.
    QTest::addRow("dot: no address") << "." << "";
    QTest::addRow("dot dot: no address") << ".." << "";
}

void DetailRulesTest::shareAddress()
{
    QFETCH(QString, slug);
    QFETCH(QString, expected);
    // FullyEncoded keeps the escapes in the text; the default form of toString would decode some
    // of them, such as the é. An empty QUrl gives the empty string that the last three rows
    // expect.
    QCOMPARE(SongDetailViewModel::shareURL(slug).toString(QUrl::FullyEncoded), expected);
}

// "current" is the id of the song loaded beforehand, empty for none. An empty "source" means that
// no new queue entry may appear: the one already there must remain.
void DetailRulesTest::togglePlayback_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<std::optional<QString>>("recommendation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("playsAfter");
    QTest::addColumn<bool>("expandedAfter");

    QTest::addRow("nothing loaded: plays from the catalogue")
        << "" << false << std::optional<QString>() << "catalog" << true << true;
    QTest::addRow("from a recommendation") << "" << false << std::optional<QString>("rec-9") << "recommendation"
                                           << true << true;
    QTest::addRow("another song playing") << "other" << true << std::optional<QString>() << "catalog" << true << true;
    QTest::addRow("this song playing: pauses, the player stays closed")
        << "s1" << true << std::optional<QString>() << "" << false << false;
    QTest::addRow("this song paused: resumes and opens the player")
        << "s1" << false << std::optional<QString>() << "" << true << true;
}

// Brings a real player to the row's starting state, toggles "s1" once, then compares the player
// and its queue. The queue holds one entry afterwards in every row, so a new song replaces the old
// one instead of joining it.
void DetailRulesTest::togglePlayback()
{
    QFETCH(QString, current);
    QFETCH(bool, playing);
    QFETCH(std::optional<QString>, recommendation);
    QFETCH(QString, source);
    QFETCH(bool, playsAfter);
    QFETCH(bool, expandedAfter);

    PlaybackRig rig;
    PlayerController &player = rig.start();
    // Both songs play from a local file, so that the player plays without a network.
    QFile tone(rig.folder.filePath("tone.wav"));
    QVERIFY(tone.open(QIODevice::WriteOnly));
    tone.write(waveFile(30));
    // Closing writes out the buffered bytes before the player opens the file by its path.
    tone.close();
    for (const QString id : {"s1", "other"})
        rig.downloads.audio.insert(id, QUrl::fromLocalFile(tone.fileName()));
    player.setDownloadManager(&rig.downloads);
    // Starting and pausing take effect later, so each is waited for before the next step;
    // otherwise the toggle could meet a player still on its way to the wanted state.
    if (!current.isEmpty()) {
        player.play(PlaybackQueueEntry{QUuid::createUuid(), song(current), std::nullopt, "catalog"});
        QTRY_VERIFY(player.isPlaying());
        if (!playing) {
            player.togglePlayPause();
            QTRY_VERIFY(!player.isPlaying());
        }
        // Closed by hand, so that an open player at the end can only be the work of
        // togglePlayback.
        player.setShowExpandedPlayer(false);
    }
    // The entry's id tells a resumed song from one started afresh. With an empty queue the null id
    // stands in, which differs from the id of the new entry.
    const QUuid entryBefore = player.queue().isEmpty() ? QUuid() : player.queue().first().id;

    SongDetailViewModel::togglePlayback(player, song("s1"), recommendation);

    QTRY_COMPARE(player.isPlaying(), playsAfter);
    QCOMPARE(player.showExpandedPlayer(), expandedAfter);
    QCOMPARE(player.queue().size(), 1);
    const PlaybackQueueEntry &entry = player.queue().first();
    QCOMPARE(entry.song.id, QStringLiteral("s1"));
    // A named source means a fresh entry with a new id, carrying the source and the recommendation
    // it came from. Otherwise the id must be unchanged, which shows that the song was paused or
    // resumed and not queued again.
    if (!source.isEmpty()) {
        QVERIFY(entry.id != entryBefore);
        QCOMPARE(entry.source, source);
        QCOMPARE(entry.recommendationID, recommendation);
    } else {
        QCOMPARE(entry.id, entryBefore);
    }
}

// Empty values carry meaning in this table: an empty songID expects no copy at all, an empty
// lyricsFile means that none is written, and an empty plainText expects a copy without lyrics.
void DetailRulesTest::offlineCopy_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QByteArray>("lyricsFile");
    QTest::addColumn<QString>("songID");
    QTest::addColumn<QString>("plainText");

    const QByteArray lyrics = StrictJsonWriter::write(Lyrics{.plainText = "Line one", .lines = {}});
    QTest::addRow("by slug, with lyrics") << "s2-slug" << lyrics << "s2" << "Line one";
    QTest::addRow("by id") << "s2" << lyrics << "s2" << "Line one";
    QTest::addRow("the id of one is compared before the slug of another") << "s1-slug" << lyrics << "s1-slug"
                                                                           << "Line one";
    QTest::addRow("no lyrics file") << "s2" << QByteArray() << "s2" << "";
    // JSON cut off in the middle, and in the next row valid JSON that is an array instead of an
    // object. In both, the song is still found and only its lyrics are missing.
    QTest::addRow("unreadable lyrics file") << "s2" << QByteArray("{\"plainText\":") << "s2" << "";
    QTest::addRow("lyrics of the wrong shape") << "s2" << QByteArray("[1,2]") << "s2" << "";
    QTest::addRow("not downloaded") << "elsewhere" << lyrics << "" << "";
}

// Lays out the folder of a finished set of downloads by hand, with catalogue, audio and lyrics all
// on disk before the manager is made, then looks a song up by id or slug without any server.
void DetailRulesTest::offlineCopy()
{
    QFETCH(QString, lookup);
    QFETCH(QByteArray, lyricsFile);
    QFETCH(QString, songID);
    QFETCH(QString, plainText);

    DownloadRig rig;
    // QFile does not create missing folders, so they are made before any file in them is opened.
    QDir().mkpath(rig.file("lyrics"));
    // "s1-slug" is the id of one song and close to the slugs of the others.
    Song first = song("s1");
    first.slug = "s2-slug-other";
    Song second = song("s2");
    second.slug = "s2-slug";
    Song third = song("s1-slug");
    QFile catalogue(rig.file("catalog.json"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(StrictJsonWriter::write(QList<Song>{second, third, first}));
    catalogue.close();
    QDir().mkpath(rig.file("audio"));
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s1-slug")}) {
        // A listed song has its audio.
        QFile audio(rig.file("audio/" + id + ".mp3"));
        QVERIFY(audio.open(QIODevice::WriteOnly) && audio.write("x") == 1);
        // No file is written here, which is a different case from an empty or broken one.
        if (lyricsFile.isEmpty())
            continue;
        QFile file(rig.file("lyrics/" + id + ".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lyricsFile);
    }
    auto downloads = rig.makeManager();

    const std::optional<SongDetail> detail = SongDetailViewModel::cachedDetail(*downloads, lookup);
    // Nothing further can be read from a missing copy, so the row ends before detail is
    // dereferenced.
    if (songID.isEmpty()) {
        QCOMPARE(detail, std::nullopt);
        return;
    }
    QVERIFY(detail);
    QCOMPARE(detail->song.id, songID);
    // Lyrics that are missing or cannot be read leave the optional empty; they do not make the
    // whole lookup fail.
    QCOMPARE(detail->lyrics.has_value(), !plainText.isEmpty());
    if (detail->lyrics)
        QCOMPARE(detail->lyrics->plainText, plainText);
}

// The Q_OBJECT class is defined in this source file and not in a header, so its moc output is
// included at the end, after the class it refers to.
QTEST_MAIN(DetailRulesTest)
#include "tst_detailrules.moc"

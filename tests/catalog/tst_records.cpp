/*
 * Checks the value records of a music catalog: how they are written to JSON and strictly read
 * back, when two of them are equal and hash alike, and the texts and indexes derived from them. Qt
 * Test calls the slot ending in _data first to fill a table, then runs the slot of the base name
 * once per row, so the column names and types in each pair must agree. The helpers in the unnamed
 * namespace build the songs, the altered JSON and the lyric lines that the rows start from. Round
 * trips go through StrictJsonWriter, then StrictJsonReader, and end in ==, while rejected input
 * has to surface as a JsonReadError.
 */
#include "Artist.h"
#include "CatalogRows.h"
#include "CatalogSearchHit.h"
#include "JsonReadError.h"
#include "LyricLine.h"
#include "Lyrics.h"
#include "RecommendationSource.h"
#include "RecommendedCatalog.h"
#include "SearchSuggestion.h"
#include "Song.h"
#include "SongDetail.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tunora;

namespace {

using Lines = QList<LyricLine>;
using Index = std::optional<qsizetype>;

// Compares unequal to everything, itself included, which the equality rows depend on. It also
// fails both < and >=, so code that sorts values by range has to deal with it explicitly.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The accented letter and the quotes put non-ASCII text and escaping into each round trip. Other
// tests lean on the fixture underneath: its id must be "s1" and its artist must be set, because
// one row resets a member through artist->.
Song fullSong()
{
    Song song = test::umutima();
    song.title = u"Umutima \u00e9 \"live\""_qs;
    song.durationSeconds = 215.9;
    return song;
}

// Leaves the optional members unset, so tests can set or add just the one member they are about.
// The named members are the ones whose keys are written in any case.
Song minimalSong()
{
    return Song{.id = "s2", .slug = "s2", .title = "Two", .playCount = 0, .viewCount = 0, .hasLyrics = false};
}

// A song object in its persisted form with one member replaced, added (a non-empty value) or
// removed (an empty value).
QByteArray songJsonWith(const QString &key, const QByteArray &value)
{
    // Starting from written output means the altered member is the only reason a read can fail.
    // The value is parsed inside a one-element array because QJsonDocument holds an array or an
    // object at its top level: 12.5 becomes [12.5], and first() takes the number out. The value
    // must therefore be valid JSON, or the array is empty and first() has nothing to return.
    QJsonObject song = QJsonDocument::fromJson(StrictJsonWriter::write(minimalSong())).object();
    if (value.isEmpty())
        song.remove(key);
    else
        song.insert(key, QJsonDocument::fromJson("[" + value + "]").array().first());
    return QJsonDocument(song).toJson(QJsonDocument::Compact);
}

// QJsonObject hands out its keys in sorted order, so expected lists must be alphabetical, whatever
// order the writer used. JSON that is not an object gives an empty list.
QStringList keysOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().keys();
}

// The default text reappears in the expected strings of lyricLineIdentity_data, so changing it
// here breaks those rows.
LyricLine line(std::optional<double> time, std::optional<double> endTime = std::nullopt, const QString &text = "words")
{
    return LyricLine{.time = time, .endTime = endTime, .text = text};
}

} // namespace

// addColumn and QFETCH handle column values through Qt's meta-type system. The macro specializes a
// Qt template, so these lines must stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Song)
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Index)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<RecommendationSource>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The keys column pins down the written form: an unset optional has no key at all, rather than
    // a key with null.
    void songWrittenThenReadIsEqual_data()
    {
        QTest::addColumn<Song>("song");
        QTest::addColumn<QStringList>("keys");
        QTest::addRow("every field") << fullSong()
                                     << QStringList{"album", "artist", "artistID", "audioUrl", "coverURL", "durationSeconds",
                                                    "hasLyrics", "id", "lyricsVideoUrl", "playCount", "previewDurationSeconds",
                                                    "previewStartSeconds", "primaryGenre", "releaseDate", "secondaryGenre",
                                                    "slug", "title", "viewCount"};
        QTest::addRow("no optional field") << minimalSong()
                                           << QStringList{"hasLyrics", "id", "playCount", "slug", "title", "viewCount"};
        // An optional holding "" must keep its key and come back as present. The negative zero
        // needs only to compare equal after reading, and the count of -5 shows that neither
        // direction applies a lower bound.
        Song emptyTexts = minimalSong();
        emptyTexts.album = "";
        emptyTexts.artist = ArtistSummary{.name = ""};
        emptyTexts.durationSeconds = -0.0;
        emptyTexts.playCount = -5;
        QTest::addRow("empty texts are not absent")
            << emptyTexts << QStringList{"album", "artist", "durationSeconds", "hasLyrics", "id", "playCount", "slug", "title", "viewCount"};
    }

    void songWrittenThenReadIsEqual()
    {
        QFETCH(Song, song);
        QFETCH(QStringList, keys);
        const QByteArray json = StrictJsonWriter::write(song);
        // The round trip alone would still pass if writer and reader shared the same wrong key, so
        // the key names are compared separately.
        QCOMPARE(keysOf(json), keys);
        QCOMPARE(StrictJsonReader::read<Song>(json), song);
        // The first song appears again at the end, which shows that a list keeps its order and its
        // duplicates.
        const QList<Song> list{song, minimalSong(), song};
        QCOMPARE(StrictJsonReader::read<QList<Song>>(StrictJsonWriter::write(list)), list);
    }

    void songReading_data()
    {
        // Null is treated by kind of member: for the optional artistID it means absent, for the
        // required playCount it is an error. An empty second argument to songJsonWith removes the
        // member, which is how the missing playCount row is made.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addRow("artistID null reads as absent") << songJsonWith("artistID", "null") << true;
        QTest::addRow("extra key lyrics is ignored") << songJsonWith("lyrics", R"({"plainText":"x","lines":[]})") << true;
        QTest::addRow("whole-second duration") << songJsonWith("durationSeconds", "30") << true;
        QTest::addRow("artist without optionals") << songJsonWith("artist", R"({"name":"N"})") << true;
        QTest::addRow("playCount missing") << songJsonWith("playCount", "") << false;
        QTest::addRow("playCount null") << songJsonWith("playCount", "null") << false;
        // Number checks go one way only: a whole number is accepted for the floating-point
        // duration, but a fraction is refused for an integer count instead of being cut to 12.
        QTest::addRow("playCount with a fraction") << songJsonWith("playCount", "12.5") << false;
        QTest::addRow("hasLyrics a string") << songJsonWith("hasLyrics", R"("true")") << false;
        QTest::addRow("title a number") << songJsonWith("title", "5") << false;
        QTest::addRow("durationSeconds a string") << songJsonWith("durationSeconds", R"("30")") << false;
        // Text that is no address and a relative path are both refused, so a present coverURL has
        // to be absolute.
        QTest::addRow("coverURL not an address") << songJsonWith("coverURL", R"("not a url")") << false;
        QTest::addRow("coverURL relative") << songJsonWith("coverURL", R"("covers/s1.jpg")") << false;
        QTest::addRow("artist without name") << songJsonWith("artist", R"({"id":"a"})") << false;
        QTest::addRow("artist a string") << songJsonWith("artist", R"("Meddy")") << false;
    }

    // The exception is the only sign of failure, so a read that returns must belong to a row with
    // reads set to true, and a throw to one with false.
    void songReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        try {
            const Song song = StrictJsonReader::read<Song>(json);
            QVERIFY2(reads, json.constData());
            // Holds for every accepted row because none of them supplies an artistID, and the null
            // one counts as absent. A new accepted row that carries a real artistID would fail
            // here.
            QVERIFY(!song.artistID);
        } catch (const JsonReadError &error) {
            QVERIFY2(!reads, error.what());
        }
    }

    void wholeSecondDurationReadsAsNumber()
    {
        // The table above shows only that 30 is accepted; this checks that the value arrives as
        // 30.0.
        QCOMPARE(StrictJsonReader::read<Song>(songJsonWith("durationSeconds", "30")).durationSeconds, std::optional(30.0));
    }

    void oneBadSongFailsTheWholeList()
    {
        const QByteArray good = StrictJsonWriter::write(minimalSong());
        // The fraction makes an integer member unreadable while the rest of the song stays valid.
        const QByteArray bad = songJsonWith("viewCount", "12.5");
        try {
            // The bad song sits between two good ones, so the expected path $[1].viewCount proves
            // that the index counts from zero and names the failing element, and that no partial
            // list is returned.
            StrictJsonReader::read<QList<Song>>("[" + good + "," + bad + "," + good + "]");
            QFAIL("a list with a bad song was read");
        } catch (const JsonReadError &error) {
            QCOMPARE(error.path(), u"$[1].viewCount"_qs);
        }
    }

    void songEquality_data()
    {
        QTest::addColumn<Song>("a");
        QTest::addColumn<Song>("b");
        QTest::addColumn<bool>("equal");
        // This row means something only while the fixture's own viewCount is not 13.
        Song otherViews = fullSong();
        otherViews.viewCount = 13;
        QTest::addRow("same id, other viewCount") << fullSong() << otherViews << false;
        // Qt treats a null QString and an empty one as equal, so the difference between absent and
        // empty must come from the optional around the text.
        Song noAlbum = fullSong();
        noAlbum.album.reset();
        Song emptyAlbum = fullSong();
        emptyAlbum.album = "";
        QTest::addRow("absent against empty album") << noAlbum << emptyAlbum << false;
        Song upperTitle = fullSong();
        upperTitle.title = upperTitle.title.toUpper();
        QTest::addRow("title in capitals") << fullSong() << upperTitle << false;
        Song otherArtistSlug = fullSong();
        otherArtistSlug.artist->slug.reset();
        QTest::addRow("nested artist differs") << fullSong() << otherArtistSlug << false;
        // The two zeros differ in their bits but compare equal, so a hash taken from the raw bits
        // would break the hash check in songEquality.
        Song negativeZero = minimalSong();
        negativeZero.durationSeconds = -0.0;
        Song zero = minimalSong();
        zero.durationSeconds = 0.0;
        QTest::addRow("negative zero equals zero") << negativeZero << zero << true;
        // Both columns hold the same song, so the NaN duration alone makes the comparison false.
        Song notANumber = minimalSong();
        notANumber.durationSeconds = NaN;
        QTest::addRow("NaN equals nothing, itself included") << notANumber << notANumber << false;
        QTest::addRow("equal values") << fullSong() << fullSong() << true;
    }

    void songEquality()
    {
        QFETCH(Song, a);
        QFETCH(Song, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Identity depends on the id alone: two songs with the same id but different view counts
        // are unequal and still share an identity.
        QCOMPARE(a.identity() == b.identity(), a.id == b.id);
        // Equal songs must hash alike under the same seed. Unequal songs may collide, so nothing
        // is asserted for them.
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
    }

    void equalSongsCollapseInASet()
    {
        Song negativeZero = fullSong();
        negativeZero.durationSeconds = -0.0;
        Song zero = fullSong();
        zero.durationSeconds = 0.0;
        Song otherViews = fullSong();
        otherViews.viewCount = 99;
        // Four songs go in and two remain: the two zeros merge into one entry, and the repeated
        // otherViews into the other. This works only if == and qHash agree.
        QCOMPARE((QSet<Song>{negativeZero, zero, otherViews, otherViews}).size(), 2);
    }

    // QList's own == takes two lists sharing their data as equal without looking at the elements.
    void listsWithNaNDoNotEqualTheirCopies()
    {
        const Lyrics lyrics{.plainText = "x", .lines = {line(NaN)}};
        // Copying a QList shares its data until one side changes, so this copy is exactly the case
        // in which the list's own comparison would skip the elements.
        const Lyrics copy = lyrics;
        QVERIFY(!(lyrics == copy));
        Song notANumber = minimalSong();
        notANumber.durationSeconds = NaN;
        const RecommendedCatalog catalog{.recommendationID = "r", .songs = {notANumber}};
        const RecommendedCatalog catalogCopy = catalog;
        QVERIFY(!(catalog == catalogCopy));
        // The songs on both sides are equal, so the result depends on the nested lyrics being
        // compared element by element too.
        QVERIFY(!(SongDetail{.song = minimalSong(), .lyrics = lyrics} == SongDetail{.song = minimalSong(), .lyrics = copy}));
    }

    void formattedDuration_data()
    {
        // The seconds are cut to a whole number before they are split: 215.9 becomes 215, which is
        // 3 minutes and 35 seconds, and 59.99 stays at 0:59 instead of rounding up to 1:00. Absent
        // and negative durations show as 0:00.
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<QString>("text");
        QTest::addRow("just under a minute") << std::optional(59.99) << "0:59";
        QTest::addRow("one minute") << std::optional(60.0) << "1:00";
        QTest::addRow("negative") << std::optional(-3.0) << "0:00";
        QTest::addRow("absent") << std::optional<double>() << "0:00";
        QTest::addRow("an hour has no hour field") << std::optional(3600.0) << "60:00";
        QTest::addRow("fraction cut toward zero") << std::optional(215.9) << "3:35";
        QTest::addRow("seconds keep a leading zero") << std::optional(65.0) << "1:05";
        // 6e11 seconds divided by 60 is 10,000,000,000 minutes, more than a 32-bit integer can
        // hold.
        QTest::addRow("beyond 32 bits of minutes") << std::optional(6e11) << "10000000000:00";
        // Converting NaN or infinity to an integer is undefined in C++, so these values must be
        // caught before the conversion.
        QTest::addRow("not a number") << std::optional(NaN) << "0:00";
        QTest::addRow("infinite") << std::optional(infinity) << "0:00";
    }

    void formattedDuration()
    {
        QFETCH(std::optional<double>, duration);
        QFETCH(QString, text);
        Song song = minimalSong();
        song.durationSeconds = duration;
        QCOMPARE(song.formattedDuration(), text);
    }

    void genres_data()
    {
        // The primary genre comes before the secondary one, and absent, empty and exactly "Other"
        // entries are dropped. The match is literal: "other" and "Other " stay, and a genre given
        // twice is listed twice.
        QTest::addColumn<std::optional<QString>>("primary");
        QTest::addColumn<std::optional<QString>>("secondary");
        QTest::addColumn<QStringList>("genres");
        // Builds the exact column type, because a streamed value has to match the type declared by
        // addColumn.
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        QTest::addRow("both") << text("Afrobeat") << text("Gospel") << QStringList{"Afrobeat", "Gospel"};
        QTest::addRow("primary Other, secondary absent") << text("Other") << std::optional<QString>() << QStringList{};
        QTest::addRow("primary empty, secondary present") << text("") << text("Gospel") << QStringList{"Gospel"};
        QTest::addRow("neither") << std::optional<QString>() << std::optional<QString>() << QStringList{};
        QTest::addRow("Other in lower case stays") << text("other") << text("Other") << QStringList{"other"};
        QTest::addRow("trailing space stays") << text("Other ") << std::optional<QString>() << QStringList{"Other "};
        QTest::addRow("the same genre twice") << text("Gospel") << text("Gospel") << QStringList{"Gospel", "Gospel"};
    }

    void genres()
    {
        QFETCH(std::optional<QString>, primary);
        QFETCH(std::optional<QString>, secondary);
        QFETCH(QStringList, genres);
        Song song = minimalSong();
        song.primaryGenre = primary;
        song.secondaryGenre = secondary;
        QCOMPARE(song.genres(), genres);
    }

    void artistWrittenThenReadIsEqual()
    {
        // The newline and accented letter in bio test escaping. The second link shows that a
        // social link's url is kept as plain text, without the address check that a song's
        // coverURL gets.
        const Artist artist{.id = "a1",
                            .name = "Meddy",
                            .slug = "meddy",
                            .bio = u"Singer \u00e9\n"_qs,
                            .avatarURL = QUrl("https://res.cloudinary.com/demo/a1.jpg"),
                            .genres = {"Afrobeat", "R&B"},
                            .languages = {"rw", "en"},
                            .socialLinks = {{.label = "site", .url = "https://meddy.example"}, {.label = "x", .url = "not even a url"}}};
        QCOMPARE(StrictJsonReader::read<Artist>(StrictJsonWriter::write(artist)), artist);
        // Empty lists are still written as keys, while the unset bio and avatarURL leave none.
        const Artist bare{.id = "a2", .name = "N", .slug = "n"};
        QCOMPARE(keysOf(StrictJsonWriter::write(bare)), (QStringList{"genres", "id", "languages", "name", "slug", "socialLinks"}));
        QCOMPARE(StrictJsonReader::read<Artist>(StrictJsonWriter::write(bare)), bare);
    }

    void artistListsAreRequired()
    {
        // In turn: socialLinks is missing, genres contains a number, and a link lacks its url. An
        // absent list is an error, not an empty list, and one bad element fails the whole artist.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Artist>(
            R"({"id":"a","name":"n","slug":"s","genres":[],"languages":[]})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Artist>(
            R"({"id":"a","name":"n","slug":"s","genres":[1],"languages":[],"socialLinks":[]})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Artist>(
            R"({"id":"a","name":"n","slug":"s","genres":[],"languages":[],"socialLinks":[{"label":"x"}]})"));
    }

    void socialLinkIdentity()
    {
        QCOMPARE((SocialLink{.label = "site", .url = "https://x.example"}).identity(), u"site-https://x.example"_qs);
    }

    void lyricsWrittenThenReadIsEqual()
    {
        // Covers a line with both times, one with neither and one with only a start. The whole
        // numbers 15 and 20 must read back as equal doubles.
        const Lyrics lyrics{.plainText = "One\nTwo\nThree",
                            .lines = {line(12.5, 15, "One"), line(std::nullopt, std::nullopt, "Two"), line(20, std::nullopt, "Three")}};
        const QByteArray json = StrictJsonWriter::write(lyrics);
        QCOMPARE(StrictJsonReader::read<Lyrics>(json), lyrics);
        // A line without times is written with its text only, so absent times leave no null
        // behind.
        QCOMPARE(keysOf(StrictJsonWriter::write(line(std::nullopt))), QStringList{"text"});
        const Lyrics empty{.plainText = "", .lines = {}};
        QCOMPARE(StrictJsonReader::read<Lyrics>(StrictJsonWriter::write(empty)), empty);
        // Empty lyrics are valid, but the lines key itself must be present, and so must the text
        // of each line.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Lyrics>(R"({"plainText":""})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Lyrics>(R"({"plainText":"","lines":[{"time":1}]})"));
    }

    void lyricLineIdentity_data()
    {
        QTest::addColumn<std::optional<double>>("time");
        QTest::addColumn<std::optional<double>>("endTime");
        QTest::addColumn<QString>("identity");
        // The parts are start, end and text joined by hyphens, with -1.0 in place of an absent
        // time. Whole numbers keep one decimal and large ones take no exponent, so 100000 gives
        // 100000.0; other values use the shortest decimal that identifies them, such as 2.675.
        QTest::addRow("fraction and whole number") << std::optional(12.5) << std::optional(15.0) << "12.5-15.0-words";
        QTest::addRow("neither time") << std::optional<double>() << std::optional<double>() << "-1.0--1.0-words";
        QTest::addRow("zero and a large whole number") << std::optional(0.0) << std::optional(100000.0) << "0.0-100000.0-words";
        QTest::addRow("shortest decimal") << std::optional(0.1) << std::optional(2.675) << "0.1-2.675-words";
    }

    void lyricLineIdentity()
    {
        QFETCH(std::optional<double>, time);
        QFETCH(std::optional<double>, endTime);
        QFETCH(QString, identity);
        QCOMPARE(line(time, endTime).identity(), identity);
    }

    // One table of line sets and playback times.
    void activeLineIndex_data()
    {
        // The result is the last line, by position, whose start is not after the playback time;
        // untimed lines are passed over. List order decides, not the size of the start: with
        // starts 10 and 5, time 12 gives index 1, although the line at index 0 starts later.
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<double>("time");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<Index>("index");
        const std::optional<double> none;
        // Only the last timed line can run out. Its end time counts if it lies after its start;
        // otherwise the duration is used, again only if later than that start. With a start of 20,
        // a duration of 21 ends the line at 21, while a duration of 15 is ignored and the line
        // stays active at 25.
        const Lines threeLines{line(5), line(10), line(20)};
        // A plain aggregate lets rows use braces and bare numbers, which convert to the column
        // types here rather than in each stream expression.
        const struct {
            const char *name;
            Lines lines;
            double time;
            std::optional<double> duration;
            Index index;
        } rows[] = {
            {"empty list", {}, 10, none, std::nullopt},
            {"no timed line", {line(none), line(NaN)}, 10, none, std::nullopt},
            {"before the first start", threeLines, 4, none, std::nullopt},
            {"at the first start", threeLines, 5, none, 0},
            {"just before the second start", threeLines, 9.99, none, 0},
            {"at the second start", threeLines, 10, none, 1},
            {"after the last start", threeLines, 25, none, 2},
            {"long after the last start", threeLines, 1000, none, 2},
            {"before the last line's end", {line(5), line(10), line(20, 22)}, 21.9, none, 2},
            {"at the last line's end", {line(5), line(10), line(20, 22)}, 22, none, std::nullopt},
            {"end at the start is no end", {line(5), line(20, 20)}, 25, none, 1},
            {"before the duration", threeLines, 20.5, 21.0, 2},
            {"at the duration", threeLines, 21, 21.0, std::nullopt},
            {"duration before the last start", threeLines, 25, 15.0, 2},
            {"end time wins over duration", {line(5), line(20, 22)}, 23, 30.0, std::nullopt},
            {"end on an earlier line ignored", {line(5, 6), line(10)}, 8, none, 0},
            {"equal starts, the later wins", {line(5), line(5)}, 5, none, 1},
            {"unsorted: the walk from the end", {line(10), line(5)}, 7, none, 1},
            {"unsorted, after both", {line(10), line(5)}, 12, none, 1},
            {"untimed line between", {line(5), line(none), line(10)}, 7, none, 0},
            {"untimed line never returned", {line(5), line(none), line(10)}, 10, none, 2},
            {"untimed lines after the last timed one", {line(5), line(none), line(none)}, 6, 5.5, std::nullopt},
            {"infinite start is untimed", {line(5), line(infinity)}, 1e9, none, 0},
            {"not-a-number time", threeLines, NaN, none, std::nullopt},
            {"infinite time", threeLines, infinity, none, std::nullopt},
            {"negative time", {line(-2), line(3)}, -1, none, 0},
        };
        // addRow takes a printf-style format, so the name is passed as an argument and a percent
        // sign in it would do no harm.
        for (const auto &row : rows)
            QTest::addRow("%s", row.name) << row.lines << row.time << row.duration << row.index;
    }

    void activeLineIndex()
    {
        QFETCH(Lines, lines);
        QFETCH(double, time);
        QFETCH(std::optional<double>, duration);
        QFETCH(Index, index);
        // The namespace is needed because the slot of the same name hides the free function inside
        // this class.
        QCOMPARE(tunora::activeLineIndex(lines, time, duration), index);
    }

    void searchSuggestionReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An empty score means that reading must fail, which works because score is required. The
        // last row is rejected for its label, although its score is fine.
        QTest::addColumn<std::optional<double>>("score");
        QTest::addRow("integer score") << QByteArray(R"({"id":"1","label":"Meddy","entityType":"artist","score":3})") << std::optional(3.0);
        QTest::addRow("extra key") << QByteArray(R"({"id":"1","label":"M","entityType":"song","score":0.5,"rank":2})") << std::optional(0.5);
        QTest::addRow("score missing") << QByteArray(R"({"id":"1","label":"M","entityType":"song"})") << std::optional<double>();
        QTest::addRow("score null") << QByteArray(R"({"id":"1","label":"M","entityType":"song","score":null})") << std::optional<double>();
        QTest::addRow("score a string") << QByteArray(R"({"id":"1","label":"M","entityType":"song","score":"3"})") << std::optional<double>();
        QTest::addRow("label a number") << QByteArray(R"({"id":"1","label":2,"entityType":"song","score":3})") << std::optional<double>();
    }

    void searchSuggestionReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<double>, score);
        try {
            const auto suggestion = StrictJsonReader::read<SearchSuggestion>(json);
            // In a row that should fail, a successful read is caught here, since a present score
            // never equals an empty optional. The catch branch covers the opposite case.
            QCOMPARE(std::optional(suggestion.score), score);
            QCOMPARE(StrictJsonReader::read<SearchSuggestion>(StrictJsonWriter::write(suggestion)), suggestion);
        } catch (const JsonReadError &error) {
            QVERIFY2(!score, error.what());
        }
    }

    void kindLabel_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("label");
        // Letter case is ignored, but the text is not trimmed: "GENRE" gives Genre, while "song "
        // falls through to Result like any unknown type.
        QTest::addRow("Genre") << "Genre" << "Genre";
        QTest::addRow("genre in capitals") << "GENRE" << "Genre";
        QTest::addRow("artist") << "artist" << "Artist";
        QTest::addRow("Song") << "Song" << "Song";
        QTest::addRow("playlist") << "playlist" << "Result";
        QTest::addRow("empty") << "" << "Result";
        QTest::addRow("trailing space") << "song " << "Result";
    }

    void kindLabel()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, label);
        QCOMPARE((SearchSuggestion{.id = "1", .label = "x", .entityType = entityType, .score = 1}).kindLabel(), label);
    }

    void searchHits()
    {
        // The artist borrows the song's id on purpose, so only the kind prefix keeps the two
        // identities apart.
        Artist artist{.id = fullSong().id, .name = "Meddy", .slug = "meddy"};
        const CatalogSearchHit songHit{fullSong()};
        const CatalogSearchHit artistHit{artist};
        QCOMPARE(songHit.identity(), u"song-s1"_qs);
        QCOMPARE(artistHit.identity(), u"artist-s1"_qs);
        QVERIFY(!(songHit == artistHit));
        QVERIFY(songHit == CatalogSearchHit{fullSong()});
        QCOMPARE(qHash(songHit, 3), qHash(CatalogSearchHit{fullSong()}, 3));
        // Shows identity and equality parting ways: a changed play count makes the hits unequal,
        // yet both remain song-s1. The fixture's own playCount must not be 1.
        Song otherPlays = fullSong();
        otherPlays.playCount = 1;
        const CatalogSearchHit otherHit{otherPlays};
        QVERIFY(!(songHit == otherHit));
        QCOMPARE(otherHit.identity(), songHit.identity());
    }

    void recommendedCatalogEquality()
    {
        const RecommendedCatalog catalog{.recommendationID = "r1",
                                         .source = RecommendationSource::supabaseFallback,
                                         .songs = {fullSong(), minimalSong()}};
        // Each variant departs from the catalog in one respect only, namely song order, one nested
        // song's play count or the source, so a failing check points to the comparison at fault.
        RecommendedCatalog reordered = catalog;
        std::swap(reordered.songs[0], reordered.songs[1]);
        RecommendedCatalog otherPlays = catalog;
        otherPlays.songs[1].playCount = 1;
        RecommendedCatalog otherSource = catalog;
        otherSource.source = RecommendationSource::localReasoning;
        QVERIFY(catalog == RecommendedCatalog(catalog));
        QVERIFY(!(catalog == reordered));
        QVERIFY(!(catalog == otherPlays));
        QVERIFY(!(catalog == otherSource));
    }

    void recommendationSourceTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<RecommendationSource>>("source");
        // The text must match exactly. Different case, the camel-case enumerator name, a trailing
        // space and empty text all give no source.
        QTest::addRow("gemini") << "gemini" << std::optional(RecommendationSource::gemini);
        QTest::addRow("supabase_fallback") << "supabase_fallback" << std::optional(RecommendationSource::supabaseFallback);
        QTest::addRow("local_reasoning") << "local_reasoning" << std::optional(RecommendationSource::localReasoning);
        QTest::addRow("capital first letter") << "Gemini" << std::optional<RecommendationSource>();
        QTest::addRow("camel case") << "supabaseFallback" << std::optional<RecommendationSource>();
        QTest::addRow("trailing space") << "gemini " << std::optional<RecommendationSource>();
        QTest::addRow("empty") << "" << std::optional<RecommendationSource>();
    }

    void recommendationSourceTexts()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<RecommendationSource>, source);
        QCOMPARE(recommendationSourceFromText(text), source);
        // Wrapping the text in a list gives a complete JSON document, such as ["gemini"]. The same
        // bytes serve as input for reading the source and as the expected output for writing it.
        const QByteArray json = StrictJsonWriter::write(QStringList{text});
        try {
            QCOMPARE(std::optional(StrictJsonReader::read<QList<RecommendationSource>>(json).first()), source);
        } catch (const JsonReadError &error) {
            QVERIFY2(!source, error.what());
        }
        // The reverse checks need a real source, so rows with unknown text stop here.
        if (source) {
            QCOMPARE(recommendationSourceText(*source), text);
            QCOMPARE(StrictJsonWriter::write(QList{*source}), json);
            // A source hashes like its text under the same seed, so hashing the enumerator's
            // number instead would fail.
            QCOMPARE(qHash(*source, 5), qHash(text, 5));
        }
    }

    void recommendationSourceIsAString()
    {
        // A source is read from its text only; a number is refused even though an enumerator has a
        // numeric value underneath.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<QList<RecommendationSource>>("[1]"));
    }
};

// Runs the tests with a core application and no GUI. The .moc file has to be included after the
// class because a Q_OBJECT class defined in a .cpp file gets its generated code that way.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

#include "ArtistRow.h"
#include "CatalogRows.h"
#include "JsonReadError.h"
#include "LyricsRow.h"
#include "RecordPrinting.h"
#include "RemoteSongRow.h"
#include "StrictJsonReader.h"

#include <QTest>

using namespace tunora;

using Lines = QList<LyricLine>;
Q_DECLARE_METATYPE(std::optional<tunora::Song>)
Q_DECLARE_METATYPE(std::optional<tunora::Artist>)
Q_DECLARE_METATYPE(tunora::Lyrics)

namespace {

// A song row as the data API sends it, with `members` (JSON object members, comma-joined) put
// after the required ones; a later member of the same name wins.
QByteArray songRow(const QByteArray &members = {})
{
    QByteArray row = R"({"id":"s1","slug":"umutima","title":"Umutima")";
    if (!members.isEmpty())
        row += ',' + members;
    return '[' + row + "}]";
}

Song fullSong()
{
    Song song = test::umutima();
    // the row's own artist_id, not the embedded artist's id
    song.artist->id = "a9";
    song.coverURL = QUrl("https://res.cloudinary.com/t/c/s1.jpg");
    return song;
}

Song plainSong()
{
    return Song{.id = "s1", .slug = "umutima", .title = "Umutima"};
}

// The record that the first row of the answer `json` maps to; nothing when the answer fails.
template<typename Row, typename Record>
std::optional<Record> readFirst(const QByteArray &json, Record (Row::*toRecord)() &&)
{
    try {
        QList<Row> rows = StrictJsonReader::read<QList<Row>>(json, JsonKeyStyle::snakeCase);
        return (std::move(rows.first()).*toRecord)();
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

std::optional<Song> readSong(const QByteArray &json)
{
    return readFirst(json, &RemoteSongRow::toSong);
}

QByteArray artistRow(const QByteArray &members = {})
{
    QByteArray row = R"({"id":"a1","name":"Meddy","slug":"meddy")";
    if (!members.isEmpty())
        row += ',' + members;
    return '[' + row + "}]";
}

Artist plainArtist()
{
    return Artist{.id = "a1", .name = "Meddy", .slug = "meddy"};
}

std::optional<Artist> readArtist(const QByteArray &json)
{
    return readFirst(json, &ArtistRow::toArtist);
}

LyricLine untimed(const QString &text)
{
    return LyricLine{.text = text};
}

LyricLine timed(double start, double end, const QString &text)
{
    return LyricLine{.time = start, .endTime = end, .text = text};
}

// Content holding a timing document with `lines` as its list.
QByteArray timing(const QByteArray &lines, const QByteArray &version = "1")
{
    return R"({"timing":{"version":)" + version + R"(,"lines":[)" + lines + "]}}";
}

Lyrics readLyrics(const QByteArray &row)
{
    return StrictJsonReader::read<QList<LyricsRow>>('[' + row + ']', JsonKeyStyle::snakeCase).first().toLyrics();
}

} // namespace

// The slots are defined below the class: moc misreads some of the raw strings in their bodies.
class TestCatalogRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void songRowsMapToSongs_data();
    void songRowsMapToSongs();
    void artistRowsMapToArtists_data();
    void artistRowsMapToArtists();
    void plainTextBecomesDisplayLines_data();
    void plainTextBecomesDisplayLines();
    void lyricsRowsBecomeLyrics_data();
    void lyricsRowsBecomeLyrics();
};

void TestCatalogRows::songRowsMapToSongs_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<Song>>("expected"); // absent: the whole answer fails

    QTest::addRow("every field") << songRow(
        R"("artist_id":"a1","album":"Ubuntu","primary_genre":"Afrobeat","secondary_genre":"Gospel",)"
        R"("release_date":"2024-03-01","duration":215.5,"preview_start_seconds":30,)"
        R"("preview_duration_seconds":29.5,"cover_url":"https://res.cloudinary.com/t/c/s1.jpg",)"
        R"("audio_url":"https://cdn.example.org/s1.mp3","play_count":9007199254740993,"view_count":12,)"
        R"("artist":{"id":"a9","name":"Meddy","slug":"meddy"},"lyrics":[{"id":"l1"}],)"
        R"("lyrics_video_url":"https://www.youtube.com/watch?v=abc","unlisted_column":true)")
                                 << std::optional(fullSong());
    QTest::addRow("only the required fields") << songRow() << std::optional(plainSong());
    QTest::addRow("null play count, no view count") << songRow(R"("play_count":null)") << std::optional(plainSong());
    QTest::addRow("fractional play count") << songRow(R"("play_count":12.5)") << std::optional<Song>();
    QTest::addRow("play count 12.0 is whole") << songRow(R"("play_count":12.0)") << [] {
        Song song = plainSong();
        song.playCount = 12;
        return std::optional(song);
    }();
    QTest::addRow("integer duration") << songRow(R"("duration":200)") << [] {
        Song song = plainSong();
        song.durationSeconds = 200;
        return std::optional(song);
    }();
    QTest::addRow("duration as text") << songRow(R"("duration":"200")") << std::optional<Song>();

    Song withLyrics = plainSong();
    withLyrics.hasLyrics = true;
    QTest::addRow("lyrics: empty list") << songRow(R"("lyrics":[])") << std::optional(plainSong());
    QTest::addRow("lyrics: one object") << songRow(R"("lyrics":{"id":"l1"})") << std::optional(withLyrics);
    QTest::addRow("lyrics: two objects") << songRow(R"("lyrics":[{"id":"l1"},{"id":"l2"}])")
                                         << std::optional(withLyrics);
    QTest::addRow("lyrics: null") << songRow(R"("lyrics":null)") << std::optional(plainSong());
    QTest::addRow("lyrics: text") << songRow(R"("lyrics":"l1")") << std::optional<Song>();
    QTest::addRow("lyrics: number") << songRow(R"("lyrics":3)") << std::optional<Song>();
    QTest::addRow("lyrics: list holding a text") << songRow(R"("lyrics":["l1"])") << std::optional<Song>();
    QTest::addRow("lyrics: object without id") << songRow(R"("lyrics":{"song_id":"s1"})")
                                               << std::optional<Song>();

    QTest::addRow("cover: empty text") << songRow(R"("cover_url":"")") << std::optional(plainSong());
    QTest::addRow("cover: not an address") << songRow(R"("cover_url":"not a url")") << std::optional(plainSong());
    QTest::addRow("cover: relative path") << songRow(R"("cover_url":"/covers/1.jpg")")
                                          << std::optional(plainSong());

    QTest::addRow("artist: null") << songRow(R"("artist":null)") << std::optional(plainSong());
    QTest::addRow("artist: without name") << songRow(R"("artist":{"id":"a1","slug":"meddy"})")
                                          << std::optional<Song>();
    QTest::addRow("artist: name only") << songRow(R"("artist":{"name":"Meddy"})") << [] {
        Song song = plainSong();
        song.artist = ArtistSummary{.name = "Meddy"};
        return std::optional(song);
    }();

    QTest::addRow("missing slug") << QByteArray(R"([{"id":"s1","title":"Umutima"}])") << std::optional<Song>();
    QTest::addRow("null title") << QByteArray(R"([{"id":"s1","slug":"s","title":null}])") << std::optional<Song>();
    QTest::addRow("numeric id") << QByteArray(R"([{"id":1,"slug":"s","title":"t"}])") << std::optional<Song>();
}

void TestCatalogRows::songRowsMapToSongs()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<Song>, expected);
    QCOMPARE(readSong(json), expected);
}

void TestCatalogRows::artistRowsMapToArtists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<Artist>>("expected");

    QTest::addRow("every field")
        << artistRow(R"("bio":"Singer","avatar_url":"https://res.cloudinary.com/t/a1.jpg",)"
                     R"("genres":["Gospel","R&B"],"languages":["rw","en"],)"
                     R"("social_links":[{"label":"Instagram","url":"https://instagram.com/meddy"}])")
        << std::optional(Artist{
               .id = "a1",
               .name = "Meddy",
               .slug = "meddy",
               .bio = "Singer",
               .avatarURL = QUrl("https://res.cloudinary.com/t/a1.jpg"),
               .genres = {"Gospel", "R&B"},
               .languages = {"rw", "en"},
               .socialLinks = {SocialLink{"Instagram", "https://instagram.com/meddy"}},
           });
    QTest::addRow("only the required fields") << artistRow() << std::optional(plainArtist());
    QTest::addRow("null genres") << artistRow(R"("genres":null)") << std::optional(plainArtist());
    QTest::addRow("avatar not an address") << artistRow(R"("avatar_url":"")") << std::optional(plainArtist());
    QTest::addRow("genres holding a number") << artistRow(R"("genres":["Gospel",1])") << std::optional<Artist>();
    QTest::addRow("missing slug") << QByteArray(R"([{"id":"a1","name":"Meddy"}])") << std::optional<Artist>();

    const auto withLinks = [](QList<SocialLink> links) {
        Artist artist = plainArtist();
        artist.socialLinks = std::move(links);
        return std::optional(artist);
    };
    QTest::addRow("links: label map") << artistRow(R"("social_links":{"site":"https://meddy.rw"})")
                                      << withLinks({SocialLink{"site", "https://meddy.rw"}});
    QTest::addRow("links: member names keep their case")
        << artistRow(R"("social_links":{"You_Tube":"https://youtube.com/@meddy"})")
        << withLinks({SocialLink{"You_Tube", "https://youtube.com/@meddy"}});
    QTest::addRow("links: element without url") << artistRow(R"("social_links":[{"label":"x"}])")
                                                << std::optional(plainArtist());
    QTest::addRow("links: one malformed element of two")
        << artistRow(R"("social_links":[{"label":"a","url":"https://a"},{"label":"b","url":2}])")
        << std::optional(plainArtist());
    QTest::addRow("links: map with a number") << artistRow(R"("social_links":{"site":"https://a","n":1})")
                                              << std::optional(plainArtist());
    QTest::addRow("links: text") << artistRow(R"("social_links":"https://a")") << std::optional(plainArtist());
    QTest::addRow("links: null") << artistRow(R"("social_links":null)") << std::optional(plainArtist());
    QTest::addRow("links: list of texts") << artistRow(R"("social_links":["https://a"])")
                                          << std::optional(plainArtist());
}

void TestCatalogRows::artistRowsMapToArtists()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<Artist>, expected);
    QCOMPARE(readArtist(json), expected);
}

void TestCatalogRows::plainTextBecomesDisplayLines_data()
{
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QStringList>("lines");

    QTest::addRow("headings, markers and blank lines")
        << "[Verse 1]\nLine one {0:12}\nLine two\n\nChorus\nSing it" << QStringList{"Line one", "Line two", "Sing it"};
    QTest::addRow("[] is no heading") << "[]\nA" << QStringList{"[]", "A"};
    QTest::addRow("a first line starting with a heading word goes") << "Hook me up\nOK" << QStringList{"OK"};
    QTest::addRow("heading words in capitals") << "PRE-CHORUS\nla la\n\nOUTRO:\nend" << QStringList{"la la", "end"};
    QTest::addRow("only a block's first line is tested") << "Hello\n[Chorus]\nIntro" << QStringList{"Hello", "[Chorus]", "Intro"};
    QTest::addRow("a line that is only a marker stays, empty") << "Hello\n{1:23}" << QStringList{"Hello", ""};
    QTest::addRow("markers need two digits of seconds") << "A {1:5} B {12:345} C {10:05}"
                                                        << QStringList{"A {1:5} B {12:345} C"};
    QTest::addRow("CR LF pairs") << "[Intro]\r\nOne\r\n\r\nTwo  \r\n" << QStringList{"One", "Two"};
    QTest::addRow("a lone CR does not cut") << "One\rTwo" << QStringList{"One\rTwo"};
    QTest::addRow("white space around lines") << "  \t One \n   \n\tTwo" << QStringList{"One", "Two"};
    QTest::addRow("lines of only white space end a block") << "Verse\nA\n \t \nVerse two\nB" << QStringList{"A", "B"};
    QTest::addRow("empty") << "" << QStringList{};
}

void TestCatalogRows::plainTextBecomesDisplayLines()
{
    QFETCH(QString, plainText);
    QFETCH(QStringList, lines);
    QCOMPARE(lyricLines(plainText), lines);
}

void TestCatalogRows::lyricsRowsBecomeLyrics_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<Lyrics>("expected");

    const QByteArray text = R"("plain_text":"  [Verse]\nFirst line\nSecond line\n")";
    const QString trimmed = "[Verse]\nFirst line\nSecond line";
    const auto lyrics = [&](Lines lines) { return Lyrics{trimmed, std::move(lines)}; };
    const Lines untimedLines{untimed("First line"), untimed("Second line")};
    const QByteArray firstLine = R"({"lineIndex":0,"text":"First line","startMs":1000,"endMs":2500})";

    QTest::addRow("no plain text, no content") << QByteArray(R"({"plain_text":null})") << Lyrics{};
    QTest::addRow("no content") << '{' + text + '}' << lyrics(untimedLines);
    QTest::addRow("one timed line")
        << '{' + text + R"(,"content":)" + timing(firstLine) + '}'
        << lyrics({timed(1.0, 2.5, "First line"), untimed("Second line")});
    QTest::addRow("whole numbers written as 1.0 and 1000.0")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":1.0,"text":"Second line","startMs":1000.0,"endMs":2000})", "1.0") + '}'
        << lyrics({untimed("First line"), timed(1.0, 2.0, "Second line")});
    QTest::addRow("text differs in letter case")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":0,"text":"first line","startMs":1000,"endMs":2500})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("start equals end")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":0,"text":"First line","startMs":2500,"endMs":2500})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("negative start")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":0,"text":"First line","startMs":-10,"endMs":2500})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("version 2") << '{' + text + R"(,"content":)" + timing(firstLine, "2") + '}'
                               << lyrics(untimedLines);
    QTest::addRow("version as text") << '{' + text + R"(,"content":)" + timing(firstLine, R"("1")") + '}'
                                     << lyrics(untimedLines);
    QTest::addRow("a second element without endMs")
        << '{' + text + R"(,"content":)"
               + timing(firstLine + R"(,{"lineIndex":1,"text":"Second line","startMs":3000})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("a fractional line index")
        << '{' + text + R"(,"content":)"
               + timing(firstLine + R"(,{"lineIndex":0.5,"text":"x","startMs":1,"endMs":2})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("a fractional start")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":0,"text":"First line","startMs":1000.5,"endMs":2500})") + '}'
        << lyrics(untimedLines);
    QTest::addRow("the later of two entries for a line decides")
        << '{' + text + R"(,"content":)"
               + timing(firstLine + R"(,{"lineIndex":0,"text":"First line","startMs":4000,"endMs":5000})") + '}'
        << lyrics({timed(4.0, 5.0, "First line"), untimed("Second line")});
    QTest::addRow("indexes past the lines are unused")
        << '{' + text + R"(,"content":)"
               + timing(R"({"lineIndex":-1,"text":"First line","startMs":0,"endMs":1},)"
                        R"({"lineIndex":7,"text":"First line","startMs":0,"endMs":1})")
               + '}'
        << lyrics(untimedLines);
    QTest::addRow("empty lines list") << '{' + text + R"(,"content":)" + timing("") + '}' << lyrics(untimedLines);
    QTest::addRow("content a list") << '{' + text + R"(,"content":[1,2]})" << lyrics(untimedLines);
    QTest::addRow("content a text") << '{' + text + R"(,"content":"timing"})" << lyrics(untimedLines);
    QTest::addRow("content null") << '{' + text + R"(,"content":null})" << lyrics(untimedLines);
    QTest::addRow("timing document keys are not converted")
        << '{' + text + R"(,"content":{"timing":{"version":1,"lines":[)"
               + R"({"line_index":0,"text":"First line","start_ms":1000,"end_ms":2500}]}}})"
        << lyrics(untimedLines);
    QTest::addRow("a timing document without plain text gives no lines")
        << R"({"content":)" + timing(firstLine) + '}' << Lyrics{};
}

void TestCatalogRows::lyricsRowsBecomeLyrics()
{
    QFETCH(QByteArray, row);
    QFETCH(Lyrics, expected);
    QCOMPARE(readLyrics(row), expected);
}

QTEST_GUILESS_MAIN(TestCatalogRows)
#include "tst_catalogrows.moc"

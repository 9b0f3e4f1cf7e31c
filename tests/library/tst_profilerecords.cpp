/*
 * Checks how the profile summary and the news e-mail preference are read from JSON, written back
 * and identified. Small builders supply both sides of a row: summaryJson and playlistJson make the
 * document, while baseSummary, song and playlist make the value expected from it, so their
 * constants must stay in step. The rows pin down an uneven tolerance: an unreadable song in a
 * liked entry is dropped and the entry stays, but in a playlist item it fails the whole summary.
 * Summaries that read well are also written and read again, to show that nothing is lost on the
 * way.
 */
#include "JsonReadError.h"
#include "NewsEmailPreference.h"
#include "ProfileSummary.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tunora;

using Summary = ProfileSummary;
using Entry = ProfileSummary::LibrarySongEntry;
using LibrarySong = ProfileSummary::LibrarySong;
using Playlist = ProfileSummary::PlaylistSummary;
using Item = ProfileSummary::PlaylistItem;

namespace {

// Has the id, title and slug that song() gives; rows compare the two, so change them together.
const QByteArray validSong = R"({"id":"s1","title":"Umutima","slug":"umutima"})";
const QByteArray validProfile = R"({"id":"p1","email":"ann@example.org"})";
// The three numbers differ, so fields read into each other's place would fail the comparison.
const QByteArray validCounts = R"({"likes":1,"saves":2,"playlists":3})";

// A summary document whose parts default to valid minimal ones.
QByteArray summaryJson(const QByteArray &liked = "[]", const QByteArray &playlists = "[]",
                       const QByteArray &profile = validProfile, const QByteArray &counts = validCounts)
{
    // The arguments are pasted in as raw JSON, so a row can also pass a malformed part. savedSongs
    // is the one part that stays fixed, as an empty list.
    return R"({"profile":)" + profile + R"(,"counts":)" + counts + R"(,"likedSongs":)" + liked
           + R"(,"savedSongs":[],"playlists":)" + playlists + "}";
}

// An empty argument leaves the items key out, while "[]" writes an empty list. The rows tell the
// two apart: the first reads as nullopt, the second as an empty QList.
QByteArray playlistJson(const QByteArray &items)
{
    QByteArray json = R"({"id":"pl1","name":"Mix","is_public":true,"created_at":"c","updated_at":"u")";
    if (!items.isEmpty())
        json += R"(,"items":)" + items;
    return json + "}";
}

// Matches the default profile and counts of summaryJson. A row that overrides either of them has
// to spell out its own Summary, as "profile optionals" does.
Summary baseSummary(QList<Entry> liked = {}, QList<Playlist> playlists = {})
{
    return Summary{
        .profile = {.id = "p1", .email = "ann@example.org"},
        .counts = {.likes = 1, .saves = 2, .playlists = 3},
        .likedSongs = std::move(liked),
        .savedSongs = {},
        .playlists = std::move(playlists),
    };
}

LibrarySong song(std::optional<ArtistSummary> artist = std::nullopt)
{
    return LibrarySong{.id = "s1", .title = "Umutima", .slug = "umutima", .artist = std::move(artist)};
}

// The artist goes in without added quotes, so it can be an object, a list or, when the caller
// brings the quotes, a text.
QByteArray songWithArtist(const QByteArray &artist)
{
    return R"({"id":"s1","title":"Umutima","slug":"umutima","artist":)" + artist + "}";
}

Playlist playlist(std::optional<QList<Item>> items)
{
    return Playlist{.id = "pl1", .name = "Mix", .isPublic = true, .createdAt = "c", .updatedAt = "u",
                    .items = std::move(items)};
}

} // namespace

// Lets a test column carry an optional summary, where nullopt marks a document that must be
// refused. The macro has to stand outside any namespace and before the first use of the type as a
// column.
Q_DECLARE_METATYPE(std::optional<Summary>)

class ProfileRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsSummary_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<Summary>>("expected");

        const ArtistSummary meddy{.id = "a1", .name = "Meddy", .slug = "meddy"};
        // The missing title costs the entry its song but not its place: the list still has one
        // entry, dated t1.
        QTest::addRow("entry whose song lacks a title keeps its place")
            << summaryJson(R"([{"created_at":"t1","song":{"id":"s1","slug":"x"}}])")
            << std::optional(baseSummary({Entry{.createdAt = "t1"}}));
        // A date of the wrong type becomes an empty string and leaves the song beside it intact.
        QTest::addRow("entry with a numeric date keeps its song")
            << summaryJson("[{\"created_at\":5,\"song\":" + validSong + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "", .song = song()}}));
        // The tolerance covers the fields of an entry, not the entry itself: a list element that
        // is not an object fails everything.
        QTest::addRow("entry that is not an object fails the summary") << summaryJson("[\"x\"]") << std::optional<Summary>();
        QTest::addRow("artist as an object")
            << summaryJson("[{\"created_at\":\"t\",\"song\":" + songWithArtist(R"({"id":"a1","name":"Meddy","slug":"meddy"})") + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "t", .song = song(meddy)}}));
        // Only the first artist counts; "Other" leaves no trace in the expected value.
        QTest::addRow("artist list gives its first")
            << summaryJson("[{\"created_at\":\"t\",\"song\":"
                           + songWithArtist(R"([{"id":"a1","name":"Meddy","slug":"meddy"},{"name":"Other"}])") + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "t", .song = song(meddy)}}));
        QTest::addRow("empty artist list gives none")
            << summaryJson("[{\"created_at\":\"t\",\"song\":" + songWithArtist("[]") + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "t", .song = song()}}));
        QTest::addRow("artist as text gives none")
            << summaryJson("[{\"created_at\":\"t\",\"song\":" + songWithArtist("\"Meddy\"") + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "t", .song = song()}}));
        // A null id and a missing slug both read as absent, so a name alone is enough for an
        // artist.
        QTest::addRow("artist with a null id and no slug")
            << summaryJson("[{\"created_at\":\"t\",\"song\":" + songWithArtist(R"({"id":null,"name":"Kim"})") + "}]")
            << std::optional(baseSummary({Entry{.createdAt = "t", .song = song(ArtistSummary{.name = "Kim"})}}));
        // A cover may be missing, but one of the wrong type makes the song unreadable. Here that
        // drops the song; the next row puts the same song in a playlist item, where it fails the
        // summary.
        QTest::addRow("numeric cover in an entry drops the song")
            << summaryJson(R"([{"created_at":"t","song":{"id":"s1","title":"T","slug":"s","cover_url":3}}])")
            << std::optional(baseSummary({Entry{.createdAt = "t"}}));
        QTest::addRow("numeric cover in a playlist item fails")
            << summaryJson("[]", "[" + playlistJson(R"([{"position":0,"created_at":"c","song":{"id":"s1","title":"T","slug":"s","cover_url":3}}])") + "]")
            << std::optional<Summary>();
        // A null song is a valid way to say that the item has none. Only a song that is present
        // but unreadable fails.
        QTest::addRow("playlist item with a null song stays")
            << summaryJson("[]", "[" + playlistJson(R"([{"position":0,"created_at":"c0","song":null}])") + "]")
            << std::optional(baseSummary({}, {playlist(QList<Item>{Item{.position = 0, .createdAt = "c0"}})}));
        QTest::addRow("playlist item whose song lacks a slug fails")
            << summaryJson("[]", "[" + playlistJson(R"([{"position":0,"created_at":"c","song":{"id":"s1","title":"T"}}])") + "]")
            << std::optional<Summary>();
        QTest::addRow("playlist without items")
            << summaryJson("[]", "[" + playlistJson("") + "]") << std::optional(baseSummary({}, {playlist(std::nullopt)}));
        QTest::addRow("playlist with an empty item list")
            << summaryJson("[]", "[" + playlistJson("[]") + "]") << std::optional(baseSummary({}, {playlist(QList<Item>())}));
        QTest::addRow("profile without e-mail fails") << summaryJson("[]", "[]", R"({"id":"p1"})") << std::optional<Summary>();
        QTest::addRow("counts without saves fail")
            << summaryJson("[]", "[]", validProfile, R"({"likes":1,"playlists":3})") << std::optional<Summary>();
        // avatar_url is kept as text and not checked for being a URL. The counts {1, 2, 3} are
        // likes, saves and playlists, as in validCounts.
        QTest::addRow("profile optionals")
            << summaryJson("[]", "[]", R"({"id":"p1","email":"e","clerk_user_id":"user_1","name":"Ann","avatar_url":"not a url"})")
            << std::optional(Summary{.profile = {.id = "p1", .clerkUserId = "user_1", .name = "Ann", .email = "e", .avatarUrl = "not a url"},
                                     .counts = {1, 2, 3}});
    }

    void readsSummary()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<Summary>, expected);
        // nullopt means the read must throw JsonReadError; another exception type, or none, fails
        // the row.
        if (!expected) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<Summary>(json));
            return;
        }
        const Summary summary = StrictJsonReader::read<Summary>(json);
        QVERIFY(summary == *expected);
        // What was read writes back to the same value.
        QVERIFY(StrictJsonReader::read<Summary>(StrictJsonWriter::write(summary)) == summary);
    }

    void identities_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("expected");
        // An entry takes the id of its song, and falls back to its creation date when it has no
        // song.
        QTest::addRow("entry with a song") << Entry{.createdAt = "t", .song = song()}.identity() << "s1";
        QTest::addRow("entry without a song") << Entry{.createdAt = "t1"}.identity() << "t1";
        // An item puts its position in front of the song's id or the date, so one song placed
        // twice in a playlist still gives two identities, such as 0-s1 and 12-s1.
        QTest::addRow("item at 0 without a song") << Item{.position = 0, .createdAt = "c0"}.identity() << "0-c0";
        QTest::addRow("item at 12 with a song") << Item{.position = 12, .createdAt = "c", .song = song()}.identity() << "12-s1";
        QTest::addRow("playlist") << playlist(std::nullopt).identity() << "pl1";
    }

    void identities()
    {
        QFETCH(QString, identity);
        QFETCH(QString, expected);
        QCOMPARE(identity, expected);
    }

    void writesAbsentFieldsOut()
    {
        const Summary summary = baseSummary({Entry{.createdAt = "t", .song = song(ArtistSummary{.name = "Kim"})}},
                                            {playlist(std::nullopt)});
        const QJsonObject json = QJsonDocument::fromJson(StrictJsonWriter::write(summary)).object();
        // QJsonObject::keys returns the keys sorted, hence email before id. Comparing the whole
        // list shows that the unset optionals leave no key behind, not even one with a null value.
        QCOMPARE(json.value("profile").toObject().keys(), QStringList({"email", "id"}));
        const QJsonObject written = json.value("likedSongs")[0].toObject().value("song").toObject();
        QCOMPARE(written.value("artist").toObject(), QJsonObject({{"name", "Kim"}}));
        QVERIFY(!written.contains("cover_url"));
        QVERIFY(!json.value("playlists")[0].toObject().contains("items"));
        QVERIFY(!json.value("playlists")[0].toObject().contains("description"));
    }

    void readsPreference_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("written");
        QTest::addRow("without an error")
            << QByteArray(R"({"subscribed":true,"promptCompleted":false,"syncStatus":"synced"})") << true
            << QByteArray(R"({"subscribed":true,"promptCompleted":false,"syncStatus":"synced"})");
        // syncError comes first in the input and last in the output: the written order does not
        // follow the document that was read.
        QTest::addRow("with an error")
            << QByteArray(R"({"syncError":"list down","subscribed":false,"promptCompleted":true,"syncStatus":"failed"})") << true
            << QByteArray(R"({"subscribed":false,"promptCompleted":true,"syncStatus":"failed","syncError":"list down"})");
        // Both refused rows leave the third column empty, since readsPreference returns before it
        // would compare it.
        QTest::addRow("without promptCompleted") << QByteArray(R"({"subscribed":true,"syncStatus":"synced"})") << false << QByteArray();
        QTest::addRow("subscribed as text") << QByteArray(R"({"subscribed":"yes","promptCompleted":true,"syncStatus":"s"})") << false
                                            << QByteArray();
    }

    void readsPreference()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QByteArray, written);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, StrictJsonReader::read<NewsEmailPreference>(json));
            return;
        }
        // Compares bytes rather than parsed objects, so the order of the keys and the absence of
        // an unset syncError are checked along with the values.
        QCOMPARE(StrictJsonWriter::write(StrictJsonReader::read<NewsEmailPreference>(json)), written);
    }
};

QTEST_GUILESS_MAIN(ProfileRecordsTest)
#include "tst_profilerecords.moc"

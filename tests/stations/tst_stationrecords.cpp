#include "Song.h"
#include "Station.h"
#include "StationSong.h"
#include "StationSort.h"
#include "JsonReadError.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "StationRecordsCheck.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tunora;

namespace {

Station fullStation()
{
    return Station{
        .id = "st-1",
        .name = "Night Drive",
        .slug = "night-drive",
        .description = "City lights",
        .coverURL = QUrl("https://img.example/cover.png"),
        .hasCustomCover = true,
        .playCount = 1234,
        .viewCount = 99,
        .likeCount = 7,
        .isLiked = true,
        .songCount = 12,
        .isActive = false,
        .createdAt = "2026-01-02T03:04:05Z",
        .updatedAt = "yesterday",
        .firstSong = StationFirstSong{"s1", "Blue Hour", QUrl("https://img.example/s1.png"), "Kaze"},
    };
}

Station bareStation()
{
    return Station{.id = "st-2", .name = "Quiet", .slug = "quiet", .isActive = true};
}

StationSong fullSong()
{
    return StationSong{
        .id = "s1",
        .title = "Blue Hour",
        .slug = "blue-hour",
        .coverURL = QUrl("https://img.example/s1.png"),
        .audioURL = "https://media.example/s1.mp3",
        .duration = 215,
        .artistId = "a1",
        .artistName = "Kaze",
        .artistSlug = "kaze",
        .album = "Hills",
        .primaryGenre = "Afrobeat",
        .position = 3,
    };
}

template<typename T>
QByteArray written(const T &record)
{
    return StrictJsonWriter::write(record);
}

} // namespace

// The station records: their own JSON form, equality with hashing, the sort orders and the
// conversion of a station song into the catalogue song the player queues.
class StationRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Written and read back, every record is equal to itself, covers given as relative
    // addresses included; `cover` is the member as written.
    void roundTrips_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("written");
        for (const char *record : {"station", "first song", "song"}) {
            QTest::addRow("%s, absolute cover", record) << record << "https://img.example/c.png?w=1#top" << "https://img.example/c.png?w=1#top";
            QTest::addRow("%s, relative path", record) << record << "/covers/a b.png" << "/covers/a%20b.png";
            QTest::addRow("%s, relative file", record) << record << "cover.png" << "cover.png";
            QTest::addRow("%s, no cover", record) << record << "" << "";
        }
        QTest::addRow("bare station") << "bare station" << "" << "";
        QTest::addRow("song without duration") << "song without duration" << "" << "";
    }

    void roundTrips()
    {
        QFETCH(QString, record);
        QFETCH(QString, cover);
        QFETCH(QString, written);
        const std::optional<QUrl> address = cover.isEmpty() ? std::nullopt : std::optional(QUrl(cover));
        const auto check = [&](const auto &value) {
            using Record = std::decay_t<decltype(value)>;
            const QByteArray json = StrictJsonWriter::write(value);
            QCOMPARE(QJsonDocument::fromJson(json).object().value("coverURL").toString(), written);
            const Record read = StrictJsonReader::read<Record>(json);
            QVERIFY2(read == value, json.constData());
            QCOMPARE(qHash(read), qHash(value));
        };
        if (record == u"station" || record == u"bare station") {
            Station station = record == u"station" ? fullStation() : bareStation();
            if (record == u"station")
                station.coverURL = address;
            check(station);
        } else if (record == u"first song") {
            StationFirstSong first = *fullStation().firstSong;
            first.coverURL = address;
            check(first);
        } else {
            StationSong song = fullSong();
            song.coverURL = address;
            if (record == u"song without duration")
                song.duration.reset();
            check(song);
        }
    }

    // The fuzz target's kept inputs, crashes it found included, through its own check.
    void keptCorpusRoundTrips()
    {
        const QDir corpus(QStringLiteral(TUNORA_STATION_CORPUS));
        const QStringList inputs = corpus.entryList(QDir::Files);
        QVERIFY(inputs.size() >= 3);
        for (const QString &name : inputs) {
            QFile input(corpus.filePath(name));
            QVERIFY(input.open(QIODevice::ReadOnly));
            const QString broken = test::checkStationRecords(input.readAll());
            QVERIFY2(broken.isEmpty(), qPrintable(name + QStringLiteral(": ") + broken));
        }
    }

    void absentOptionalsAreLeftOut()
    {
        const QJsonObject object = QJsonDocument::fromJson(written(bareStation())).object();
        QStringList keys = object.keys();
        keys.sort();
        QStringList expected{"id", "name", "slug", "hasCustomCover", "playCount", "viewCount", "likeCount",
                             "isLiked", "songCount", "isActive"};
        expected.sort();
        QCOMPARE(keys, expected);

        StationSong song = fullSong();
        song.duration.reset();
        QVERIFY(!QJsonDocument::fromJson(written(song)).object().contains("duration"));
        song.duration = 0;
        QCOMPARE(QJsonDocument::fromJson(written(song)).object().value("duration").toInteger(-1), 0);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("hasCover");

        const QByteArray base = R"("id":"a","name":"A","slug":"a","hasCustomCover":false,"playCount":1,"viewCount":2,)"
                                R"("likeCount":3,"isLiked":false,"songCount":4,"isActive":true)";
        QTest::addRow("all required") << "{" + base + "}" << true << "" << false;
        QTest::addRow("description null") << "{" + base + R"(,"description":null})" << true << "" << false;
        QTest::addRow("description") << "{" + base + R"(,"description":" x "})" << true << " x " << false;
        QTest::addRow("cover under another spelling is ignored")
            << "{" + base + R"(,"coverUrl":"https://x.example/c.png"})" << true << "" << false;
        QTest::addRow("cover") << "{" + base + R"(,"coverURL":"https://x.example/c.png"})" << true << "" << true;
        QTest::addRow("cover not a URL") << "{" + base + R"(,"coverURL":"not a url"})" << false << "" << false;
        QTest::addRow("cover empty") << "{" + base + R"(,"coverURL":""})" << false << "" << false;
        QTest::addRow("cover a number") << "{" + base + R"(,"coverURL":7})" << false << "" << false;
        QTest::addRow("cover relative") << "{" + base + R"(,"coverURL":"/c.png"})" << true << "" << true;
        QTest::addRow("no playCount") << QByteArray(base).replace(R"("playCount":1,)", "").prepend('{').append('}')
                                      << false << "" << false;
        QTest::addRow("playCount as text") << QByteArray(base).replace(R"("playCount":1)", R"("playCount":"1")").prepend('{').append('}')
                                           << false << "" << false;
        QTest::addRow("isActive null") << QByteArray(base).replace(R"("isActive":true)", R"("isActive":null)").prepend('{').append('}')
                                       << false << "" << false;
        QTest::addRow("firstSong without title") << "{" + base + R"(,"firstSong":{"id":"s"}})" << false << "" << false;
        QTest::addRow("firstSong") << "{" + base + R"(,"firstSong":{"id":"s","title":"T"}})" << true << "" << false;
    }

    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, description);
        QFETCH(bool, hasCover);
        try {
            const Station station = StrictJsonReader::read<Station>(json);
            QVERIFY(reads);
            QCOMPARE(station.description.value_or(QString()), description);
            QCOMPARE(station.coverURL.has_value(), hasCover);
        } catch (const JsonReadError &) {
            QVERIFY(!reads);
        }
    }

    void equalityCoversEveryField_data()
    {
        QTest::addColumn<int>("field");
        for (int field = 0; field < 15; ++field)
            QTest::addRow("station field %d", field) << field;
    }

    void equalityCoversEveryField()
    {
        QFETCH(int, field);
        const Station original = fullStation();
        Station changed = original;
        switch (field) {
        case 0: changed.id += "x"; break;
        case 1: changed.name += "x"; break;
        case 2: changed.slug += "x"; break;
        case 3: changed.description.reset(); break;
        case 4: changed.coverURL = QUrl("https://img.example/other.png"); break;
        case 5: changed.hasCustomCover = false; break;
        case 6: ++changed.playCount; break;
        case 7: ++changed.viewCount; break;
        case 8: ++changed.likeCount; break;
        case 9: changed.isLiked = false; break;
        case 10: ++changed.songCount; break;
        case 11: changed.isActive = true; break;
        case 12: changed.createdAt.reset(); break;
        case 13: changed.updatedAt = "today"; break;
        case 14: changed.firstSong->artistName.reset(); break;
        }
        QVERIFY(!(changed == original));
        // A changed count is new content of the same row.
        if (field != 0)
            QCOMPARE(changed.identity(), original.identity());
        QVERIFY(qHash(changed) != qHash(original));
    }

    void songEqualityAndDuration()
    {
        StationSong withoutDuration = fullSong();
        withoutDuration.duration.reset();
        StationSong zero = fullSong();
        zero.duration = 0;
        QVERIFY(!(withoutDuration == zero));
        QVERIFY(qHash(withoutDuration) != qHash(zero));
        StationSong moved = fullSong();
        moved.position = 4;
        QVERIFY(!(moved == fullSong()));
    }

    void sorts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addRow("trending") << "trending" << "trending" << "Trending";
        QTest::addRow("popular") << "popular" << "popular" << "Popular";
        QTest::addRow("recent") << "recent" << "recent" << "Recent";
        QTest::addRow("upper case") << "Trending" << "" << "";
        QTest::addRow("one letter upper") << "trendinG" << "" << "";
        QTest::addRow("empty") << "" << "" << "";
        QTest::addRow("other word") << "newest" << "" << "";
        QTest::addRow("padded") << " recent" << "" << "";
    }

    void sorts()
    {
        QFETCH(QString, text);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        const std::optional<StationSort> sort = StationSort::fromRawValue(text);
        QCOMPARE(sort.has_value(), !raw.isEmpty());
        if (sort) {
            QCOMPARE(sort->rawValue(), raw);
            QCOMPARE(sort->id(), raw);
            QCOMPARE(sort->title(), title);
            QCOMPARE(qHash(*sort), qHash(raw));
        }
    }

    void allCasesInOrder()
    {
        QStringList raw;
        for (const StationSort sort : StationSort::allCases())
            raw.append(sort.rawValue());
        QCOMPARE(raw, (QStringList{"trending", "popular", "recent"}));
    }

    void asSong_data()
    {
        QTest::addColumn<bool>("withArtistSlug");
        QTest::addColumn<QString>("expectedArtistSlug");
        QTest::addRow("artist slug") << true << "kaze";
        QTest::addRow("artist id stands in for a missing slug") << false << "a1";
    }

    void asSong()
    {
        QFETCH(bool, withArtistSlug);
        QFETCH(QString, expectedArtistSlug);
        StationSong station = fullSong();
        if (!withArtistSlug)
            station.artistSlug.reset();
        const Song song = station.asSong();
        QCOMPARE(song.id, station.id);
        QCOMPARE(song.slug, station.slug);
        QCOMPARE(song.title, station.title);
        QCOMPARE(song.artistID, std::optional<QString>("a1"));
        QVERIFY(song.artist.has_value());
        QCOMPARE(song.artist->id, std::optional<QString>("a1"));
        QCOMPARE(song.artist->name, QString("Kaze"));
        QCOMPARE(song.artist->slug, std::optional(expectedArtistSlug));
        QCOMPARE(song.album, station.album);
        QCOMPARE(song.primaryGenre, station.primaryGenre);
        QVERIFY(!song.secondaryGenre && !song.releaseDate && !song.lyricsVideoUrl);
        // The station's duration is in no known unit: the song carries none.
        QVERIFY(!song.durationSeconds && !song.previewStartSeconds && !song.previewDurationSeconds);
        QCOMPARE(song.coverURL, station.coverURL);
        QCOMPARE(song.audioUrl, station.audioURL);
        QCOMPARE(song.playCount, 0);
        QCOMPARE(song.viewCount, 0);
        QCOMPARE(song.hasLyrics, false);
    }
};

QTEST_GUILESS_MAIN(StationRecordsTest)
#include "tst_stationrecords.moc"

/*
 * Fetches the demo catalogue from a running devserver and checks the rows, audio, lyrics and
 * pictures against what the app's pages need. One server is started for the whole class and
 * queried through read and get; theDemoServesOnlySongsThatPlay starts a second one with other
 * arguments and compares the two. The picture test keeps digests in a member between its data
 * rows, so events and articles are checked against each other. The last test needs no server: it
 * gives DemoSeed::load a folder with a faulty events.json and expects a refusal.
 */
#include "DemoSeed.h"
#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::devserver::DemoSeed;
using tunora::test::DevServerProcess;

namespace {

// Playing time of an MPEG audio layer III stream, from its frame headers.
double mp3Seconds(const QByteArray &data)
{
    // Steps from one frame header to the next, adding the time of each frame, and gives -1 as soon
    // as something other than a frame turns up. Empty data gives 0.
    qsizetype position = 0;
    if (data.startsWith("ID3") && data.size() >= 10) {
        // Read as unsigned, because a plain char may be signed and a byte of 0x80 or more would
        // then fill the upper bits.
        const auto byte = [&](int i) { return quint32(quint8(data.at(i))); };
        // An ID3 tag stores its size in four bytes of seven bits each and leaves its own 10-byte
        // header out of it. Size bytes 0, 0, 2, 1 mean (2 << 7) | 1 = 257, so the first frame is
        // at 267.
        position = 10 + ((byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9));
    }
    // Layer III bitrates in kbit/s by the header's four-bit index. Index 15 has no entry and is
    // turned away before the lookup, as is index 0, which names no fixed rate.
    static const int mpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int sampleRates[] = {44100, 48000, 32000};
    double seconds = 0;
    // A header needs four bytes, so a shorter rest at the end is ignored. A last frame that is cut
    // off still counts in full.
    while (position + 4 <= data.size()) {
        const quint32 header = qFromBigEndian<quint32>(data.constData() + position);
        const int version = (header >> 19) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        const int layer = (header >> 17) & 3;   // 1: layer III
        const int bitrateIndex = (header >> 12) & 15;
        const int rateIndex = (header >> 10) & 3;
        // The top eleven bits are the sync pattern. Reserved values are refused here because the
        // table lookups and the division below rely on valid ones. A tag after the last frame
        // would end in -1 too.
        if ((header & 0xFFE00000) != 0xFFE00000 || layer != 1 || version == 1 || bitrateIndex == 0
            || bitrateIndex == 15 || rateIndex == 3)
            return -1; // not a clean stream of frames
        const bool mpeg1 = version == 3;
        // The table holds the MPEG 1 rates; MPEG 2 halves them and MPEG 2.5 quarters them, so
        // index 0 gives 44100, 22050 or 11025.
        const int sampleRate = sampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int bitrate = (mpeg1 ? mpeg1Rates : mpeg2Rates)[bitrateIndex] * 1000;
        // The frame's length in bytes, header included. At 128 kbit/s and 44100 Hz it is 144 *
        // 128000 / 44100 = 417 after the integer division, or 418 when the padding bit is set. A
        // wrong length here would miss the next header and end in -1.
        position += (mpeg1 ? 144 : 72) * bitrate / sampleRate + ((header >> 9) & 1);
        // A frame holds 1152 samples in MPEG 1 and 576 in the later versions, whatever its
        // bitrate: about 0.026 s at 44100 Hz.
        seconds += double(mpeg1 ? 1152 : 576) / sampleRate;
    }
    return seconds;
}

} // namespace

// The generated demo catalogue, read through the devserver as the app reads it.
class TestDemoCatalogue : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    URLSessionHTTPClient m_client;

    // Blocks until the response is there. An error status such as 404 comes back in the result,
    // which downloadFaults relies on, and the timeout keeps a silent server from holding up the
    // run.
    HttpResult get(const QUrl &url, const HttpHeaders &headers = {})
    {
        HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.timeout = 20s;
        return QCoro::waitFor(m_client.send(request));
    }

    QJsonArray read(const QByteArray &table, const QByteArray &query) { return read(m_server, table, query); }

    QJsonArray read(const DevServerProcess &server, const QByteArray &table, const QByteArray &query)
    {
        // The query goes into the URL as already encoded text, so callers must write it that way.
        const HttpResult result = get(QUrl::fromEncoded(server.origin().toEncoded() + "/rest/v1/" + table + "?" + query),
                                      {{"apikey", server.publishableKey()}});
        // A refused request looks the same as no rows. Tests therefore check the number or the set
        // of rows before they loop over them, since a loop over nothing would pass.
        return result.response.statusCode == 200 ? QJsonDocument::fromJson(result.body).array() : QJsonArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    void cleanupTestCase()
    {
        QCOMPARE(m_server.stop(), 0);
    }

    void catalogueHasItsBreadth()
    {
        const QJsonArray songs = read("songs", "select=slug,primary_genre,secondary_genre,release_date,play_count,view_count"
                                               "&publication_status=eq.published");
        QVERIFY(songs.size() >= 40);
        QSet<QString> genres;
        // A song counts under its primary and its secondary genre, so a genre can reach the two
        // songs asked for below with one of each.
        QHash<QString, int> songsOfGenre;
        for (const QJsonValue &value : songs) {
            const QJsonObject song = value.toObject();
            genres.insert(song.value("primary_genre").toString());
            ++songsOfGenre[song.value("primary_genre").toString()];
            if (song.value("secondary_genre").isString()) {
                genres.insert(song.value("secondary_genre").toString());
                ++songsOfGenre[song.value("secondary_genre").toString()];
            }
            QVERIFY(!song.value("slug").toString().isEmpty());
            // A missing or non-numeric count reads as 0 and fails as well.
            QVERIFY(song.value("play_count").toInteger() > 0 && song.value("view_count").toInteger() > 0);
            // One song has no release date: it leads the trending list and never counts as new.
            if (song.value("slug").toString() == QLatin1String("evergreen-anthem"))
                QVERIFY(song.value("release_date").isNull());
            else
                QVERIFY(QDate::fromString(song.value("release_date").toString(), Qt::ISODate).isValid());
        }
        QVERIFY(genres.size() >= 6);
        // The search page's curated genres each open a list of songs, beside the catalogue's own.
        for (const char *genre : {"Gakondo", "Gospel", "Afrobeats", "Hip Hop & Drill", "R&B & Afro-Soul", "Pop & Afro-Pop",
                                  "Kompa & Zouk", "Dancehall & Reggae", "Acoustic & Indie", "Afrobeat", "Amapiano",
                                  "Electronic"})
            QVERIFY2(songsOfGenre.value(QString::fromUtf8(genre)) >= 2, genre);

        const QJsonArray artists = read("artists", "select=slug,bio,social_links,avatar_url");
        QVERIFY(artists.size() >= 10);
        int withLinks = 0;
        for (const QJsonValue &value : artists) {
            const QJsonObject artist = value.toObject();
            QVERIFY(!artist.value("bio").toString().isEmpty());
            // Both shapes of the column are accepted, an array of links or an object; an empty one
            // of either kind does not count.
            const QJsonValue links = artist.value("social_links");
            if ((links.isArray() && !links.toArray().isEmpty()) || (links.isObject() && !links.toObject().isEmpty()))
                ++withLinks;
            QCOMPARE(get(QUrl(artist.value("avatar_url").toString())).response.statusCode, 200);
        }
        QVERIFY(withLinks >= 10);
    }

    void everySongHasAudioCoverAndTimedLyrics()
    {
        // lyrics(...) embeds the related lyrics rows in each song. They arrive as an array, from
        // which the first is taken below.
        const QJsonArray songs = read("songs", "select=id,slug,duration,preview_start_seconds,preview_duration_seconds,"
                                               "audio_url,cover_url,lyrics(plain_text,content)&publication_status=eq.published");
        QVERIFY(!songs.isEmpty());
        // The four songs whose audio a download must refuse carry no duration; see downloadFaults.
        int withoutAudio = 0;
        for (const QJsonValue &value : songs) {
            const QJsonObject song = value.toObject();
            const QByteArray slug = song.value("slug").toString().toUtf8();
            // Skipped songs are counted and the count is compared at the end, so a playable song
            // that lost its duration cannot slip through here.
            if (song.value("duration").isNull()) {
                ++withoutAudio;
                continue;
            }
            const double duration = song.value("duration").toDouble();
            QVERIFY2(duration >= 20 && duration <= 40, slug);
            // The default of -1 tells a missing value from a preview that starts at 0, and makes
            // the check below fail for it.
            const double previewStart = song.value("preview_start_seconds").toDouble(-1);
            const double previewLength = song.value("preview_duration_seconds").toDouble(-1);
            QVERIFY2(previewStart >= 0 && previewLength >= 10 && previewStart + previewLength <= duration + 0.01, slug);

            // What the app's download check accepts: at least 32 KiB, starting with an ID3 tag.
            const HttpResult audio = get(QUrl(song.value("audio_url").toString()));
            QCOMPARE(audio.response.statusCode, 200);
            QVERIFY2(audio.body.size() >= 32768 && audio.body.startsWith("ID3"), slug);
            // The MP3 plays for the catalogue's duration, give or take the encoder's frames.
            const double played = mp3Seconds(audio.body);
            QVERIFY2(std::abs(played - duration) < 0.15, qPrintable(QStringLiteral("%1: %2 s of audio for %3 s").arg(slug).arg(played).arg(duration)));

            const HttpResult cover = get(QUrl(song.value("cover_url").toString()));
            QVERIFY2(cover.response.statusCode == 200 && cover.body.startsWith("\xFF\xD8"), slug);

            // A song without a lyrics row ends up with an empty object here, and the version check
            // below then fails with 0 instead of 1.
            const QJsonObject lyrics = song.value("lyrics").toArray().first().toObject();
            QStringList displayLines;
            for (const QString &line : lyrics.value("plain_text").toString().split(QLatin1Char('\n'))) {
                if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('[')))
                    displayLines.append(line.trimmed());
            }
            const QJsonObject timing = lyrics.value("content").toObject().value("timing").toObject();
            QCOMPARE(timing.value("version").toInt(), 1);
            const QJsonArray lines = timing.value("lines").toArray();
            // Must come before the loop, which uses the same index for both lists.
            QCOMPARE(lines.size(), displayLines.size());
            // In milliseconds, like startMs and endMs; the song's duration is in seconds and is
            // multiplied by 1000 to compare. A line from 1000 to 2400 passes, being longer than
            // 300, and the next may start at 2400 but not earlier.
            qint64 previousEnd = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QJsonObject line = lines.at(i).toObject();
                QCOMPARE(line.value("lineIndex").toInteger(), i);
                QCOMPARE(line.value("text").toString(), displayLines.at(i));
                const qint64 start = line.value("startMs").toInteger();
                const qint64 end = line.value("endMs").toInteger();
                // Each line is heard on its own, in order, within the song.
                QVERIFY2(start >= previousEnd && end > start + 300 && end <= duration * 1000, slug);
                previousEnd = end;
            }
        }
        QCOMPARE(withoutAudio, 4);
    }

    // Published songs whose audio a download must refuse, each in its own way.
    void downloadFaults()
    {
        const QJsonArray songs = read("songs", "select=slug,audio_url&slug=in.(silent-demo,lost-master,moved-page,static-noise)"
                                               "&order=slug.asc");
        // Also guards the null check below: looking up a slug that is not in the map gives a null
        // value too.
        QCOMPARE(songs.size(), 4);
        QMap<QString, QJsonValue> audio;
        for (const QJsonValue &value : songs)
            audio.insert(value.toObject().value("slug").toString(), value.toObject().value("audio_url"));
        QVERIFY(audio.value("silent-demo").isNull());
        QCOMPARE(get(QUrl(audio.value("lost-master").toString())).response.statusCode, 404);
        // The status and the content type are those of a real song, so the body alone shows that
        // this is a web page.
        const HttpResult page = get(QUrl(audio.value("moved-page").toString()));
        QCOMPARE(page.response.statusCode, 200);
        QCOMPARE(page.response.header("Content-Type"), QByteArray("audio/mpeg"));
        QVERIFY(page.body.startsWith("<!DOCTYPE html>"));
        // It has the ID3 start and, at more than 40 KiB, exceeds the 32 KiB minimum of the
        // download check. Its refusal has to come from a later step than that check.
        const HttpResult noise = get(QUrl(audio.value("static-noise").toString()));
        QCOMPARE(noise.response.statusCode, 200);
        QVERIFY(noise.body.startsWith("ID3") && noise.body.size() > 40 * 1024);
    }

    // The demo's server (tools/run.sh) serves only songs that play: the songs made to fail are left
    // out of every list a listener meets, while the tests' servers keep them (downloadFaults).
    void theDemoServesOnlySongsThatPlay()
    {
        // Collected from the seed's audioFault field, so the comparisons below follow the seed
        // when other songs are made to fail.
        QSet<QString> faulty;
        for (const auto &song : DemoSeed::load(QStringLiteral(TUNORA_SEED_DIR)).songs) {
            if (!song.audioFault.isEmpty())
                faulty.insert(song.slug);
        }
        QCOMPARE(faulty.size(), 4);
        // Runs beside m_server, so the same query can be put to both and the answers compared.
        DevServerProcess demo;
        demo.setArguments({QStringLiteral("--only-playable-songs")});
        QVERIFY2(demo.startTrusted(), qPrintable(demo.errorString()));
        const auto slugs = [](const QJsonArray &songs) {
            QSet<QString> found;
            for (const QJsonValue &song : songs)
                found.insert(song.toObject().value("slug").toString());
            return found;
        };

        const QJsonArray all = read("songs", "select=slug&publication_status=eq.published");
        const QJsonArray songs = read(demo, "songs", "select=slug,duration,audio_url&publication_status=eq.published");
        // Equality of the sets works in both directions: a faulty song that is still served fails,
        // and so does a playable one that was left out.
        QCOMPARE(slugs(songs), slugs(all) - faulty);
        for (const QJsonValue &value : songs) {
            const QJsonObject song = value.toObject();
            const QByteArray slug = song.value("slug").toString().toUtf8();
            const HttpResult audio = get(QUrl(song.value("audio_url").toString()));
            QVERIFY2(audio.response.statusCode == 200, slug);
            QVERIFY2(std::abs(mp3Seconds(audio.body) - song.value("duration").toDouble()) < 0.15, slug);
        }
        // The artist they were made under, as the search lists it and as its page reads it.
        const HttpResult search = get(QUrl(demo.origin().toString() + QStringLiteral("/v1/search?q=kaze%20umuhire&limit=50")));
        QCOMPARE(search.response.statusCode, 200);
        const QSet<QString> found = slugs(QJsonDocument::fromJson(search.body).object().value("songs").toArray());
        // Without this an empty search result would pass the next check, as an empty set
        // intersects nothing.
        QVERIFY(!found.isEmpty());
        QVERIFY(!found.intersects(faulty));
        // The id comes from the demo server but is used in queries to both, which relies on the
        // two giving an artist the same id.
        const QByteArray artist = read(demo, "artists", "select=id&slug=eq.kaze-umuhire").first().toObject().value("id").toString().toUtf8();
        const QJsonArray ofArtist = read(demo, "songs", "select=slug&artist_id=eq." + artist);
        QCOMPARE(slugs(ofArtist), slugs(read("songs", "select=slug&artist_id=eq." + artist)) - faulty);
        // The artist's own songs are expected to have credit rows as well. Credits on other
        // artists' songs can make the number larger, hence no equality.
        QVERIFY(read(demo, "track_artists", "select=track_id&artist_id=eq." + artist).size() >= ofArtist.size());
        // The stations that name them play the rest.
        const auto stationSongs = [&](const DevServerProcess &server, const QByteArray &slug) {
            // The server is a parameter because the same station is read from both. A failed
            // request gives an empty set.
            const HttpResult list = get(QUrl(server.origin().toString() + QStringLiteral("/api/stations/%1/songs").arg(slug)));
            return slugs(QJsonDocument::fromJson(list.body).object().value("songs").toArray());
        };
        for (const QByteArray station : {"roots-reggae-hill", "road-trip-musanze", "acoustic-corner", "night-drive"}) {
            const QSet<QString> named = stationSongs(m_server, station);
            // The station must name a faulty song on the full server; otherwise the subtraction
            // below would take nothing away and show nothing.
            QVERIFY2(named.intersects(faulty), station);
            QCOMPARE(stationSongs(demo, station), named - faulty);
        }
        QCOMPARE(demo.stop(), 0);
    }

    // What the song and artist pages are tried against: a video link, a song whose only genre is
    // "Other", an artist without a published song, and links of every kind the artist page meets.
    void detailPageCases()
    {
        // A YouTube video, the local clip at the server's own address, and a channel page.
        const QJsonArray video = read("songs", "select=slug,lyrics_video_url&lyrics_video_url=not.is.null&order=slug.asc");
        // The query sorts by slug, which is what makes the fixed positions 0, 1 and 2 below valid.
        QCOMPARE(video.size(), 3);
        QCOMPARE(video.at(0).toObject().value("slug").toString(), QStringLiteral("slow-rain"));
        QCOMPARE(video.at(0).toObject().value("lyrics_video_url").toString(),
                 QStringLiteral("https://www.youtube.com/watch?v=tunoraRain1"));
        QCOMPARE(video.at(1).toObject().value("slug").toString(), QStringLiteral("tell-me-softly"));
        QCOMPARE(video.at(2).toObject().value("slug").toString(), QStringLiteral("velvet-season"));
        QVERIFY(video.at(2).toObject().value("lyrics_video_url").toString().endsWith("/media/video/bands.webm"));
        // The two ends of the address are checked and the port between them is left open.
        QVERIFY(video.at(2).toObject().value("lyrics_video_url").toString().startsWith("https://127.0.0.1:"));

        const QJsonArray other = read("songs", "select=primary_genre,secondary_genre&slug=eq.lost-master");
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.first().toObject().value("primary_genre").toString(), QStringLiteral("Other"));
        QVERIFY(other.first().toObject().value("secondary_genre").isNull());

        const QJsonArray quiet = read("artists", "select=id&slug=eq.umutoni-keza");
        // Shows that the artist exists, so the empty answers below are about that artist's songs
        // and not about an unknown id.
        QCOMPARE(quiet.size(), 1);
        const QByteArray quietID = quiet.first().toObject().value("id").toString().toUtf8();
        QVERIFY(read("songs", "select=id&artist_id=eq." + quietID + "&publication_status=eq.published").isEmpty());
        // Songs can reach an artist's page through a credit too, so having none of their own is
        // not enough.
        QVERIFY(read("track_artists", "select=track_id&artist_id=eq." + quietID).isEmpty());

        const QJsonArray linked = read("artists", "select=social_links&slug=eq.teta-ineza");
        QCOMPARE(linked.size(), 1);
        QStringList labels;
        QStringList schemes;
        for (const QJsonValue &link : linked.first().toObject().value("social_links").toArray()) {
            labels.append(link.toObject().value("label").toString());
            schemes.append(QUrl(link.toObject().value("url").toString()).scheme());
        }
        // The first three labels are fixed in order and in spelling, lower-case "instagram"
        // included; further links may follow.
        QCOMPARE(labels.mid(0, 3), (QStringList{"instagram", "YouTube", "Spotify"}));
        // These two schemes are not web addresses, and they are in the data so that the artist
        // page has such links to deal with.
        QVERIFY(schemes.contains("file"));
        QVERIFY(schemes.contains("javascript"));
    }

    // Every published event and article shows a picture drawn for it, none a song's cover: 4:1 for
    // an event (the Events page's cards, the event page's band), 16:9 for an article and the
    // pictures in its text (its page, More Stories, the news cards). Events and articles share
    // none.
    void everyEventAndArticleHasAPictureOfItsOwn_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("columns");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The count is exact, so adding an event or article to the seed means changing it here.
        // The last two numbers are the sides of the aspect ratio, not pixels.
        QTest::addRow("events") << QByteArray("events") << QByteArray("id,image_url") << 39 << 4 << 1;
        QTest::addRow("articles") << QByteArray("news_articles") << QByteArray("id,image_url,content") << 7 << 16 << 9;
    }

    void everyEventAndArticleHasAPictureOfItsOwn()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, columns);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, height);
        const QJsonArray rows = read(table, "select=" + columns + "&published=eq.true");
        QCOMPARE(rows.size(), count);
        const QString pictures = m_server.origin().toString() + QStringLiteral("/media/pictures/");
        static const QRegularExpression inText(QStringLiteral("\\]\\(([^)]*)\\)"));
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString id = row.value("id").toString();
            // A record without an image_url puts an empty address in the list, which then fails
            // the prefix check.
            QStringList addresses{row.value("image_url").toString().trimmed()};
            for (auto match = inText.globalMatch(row.value("content").toString()); match.hasNext();) {
                const QString target = match.next().captured(1);
                // Links to other sites are left out. A target on this server is checked as a
                // picture, so one outside /media/pictures/ fails below.
                if (target.startsWith(m_server.origin().toString()))
                    addresses.append(target);
            }
            for (const QString &address : addresses) {
                const QString where = id + QStringLiteral(": ") + address;
                QVERIFY2(address.startsWith(pictures), qPrintable(where));
                const HttpResult picture = get(QUrl(address));
                QCOMPARE(picture.response.statusCode, 200);
                QCOMPARE(picture.response.header("Content-Type"), QByteArray("image/jpeg"));
                const QImage image = QImage::fromData(picture.body);
                // Sharp across the widest card of a large window.
                QVERIFY2(image.width() >= 1200, qPrintable(where));
                // Multiplied crosswise to stay in whole numbers: 1600 x 400 is 4:1 because 1600 *
                // 1 = 400 * 4. Data that is not an image would give 0 = 0 here, but the width
                // check before it has already failed.
                QVERIFY2(image.width() * height == image.height() * width,
                         qPrintable(QStringLiteral("%1 is %2 x %3").arg(where).arg(image.width()).arg(image.height())));
                const QByteArray digest = QCryptographicHash::hash(picture.body, QCryptographicHash::Sha256);
                // Compares contents, so one picture served under two addresses is found. A record
                // that shows the same picture twice fails as well, because its first use is
                // already stored.
                QVERIFY2(!m_pictureOwners.contains(digest),
                         qPrintable(QStringLiteral("%1 shows the picture of %2").arg(where, m_pictureOwners.value(digest))));
                m_pictureOwners.insert(digest, id);
            }
        }
    }

    // The generator refuses a seed whose pictures would not be their records' own.
    void seedRefusesAPictureNotItsOwn_data()
    {
        QTest::addColumn<QJsonArray>("events");
        QTest::addColumn<QString>("complaint");
        // An undefined value leaves the key out of the object, which is not the same as storing
        // null under it.
        const auto event = [](const char *id, const QJsonValue &address, const QJsonValue &picture) {
            QJsonObject object{{"id", id}, {"title", "Show"}};
            if (!address.isUndefined())
                object.insert("image_url", address);
            if (!picture.isUndefined())
                object.insert("picture", picture);
            return object;
        };
        // The two scenes differ, so the shared file name is what the complaint must be about.
        QTest::addRow("one picture for two events")
            << QJsonArray{event("a", "media/pictures/show.jpg", "stage"), event("b", "media/pictures/show.jpg", "hills")}
            << "event b: the picture show.jpg is named twice";
        // The prefix and the .jpg ending are right, which leaves the path between them as the
        // reason to refuse it.
        QTest::addRow("a name that climbs out") << QJsonArray{event("a", "media/pictures/../covers/x.jpg", "stage")}
                                                << "event a: a picture must be media/pictures/<name>.jpg";
        QTest::addRow("a scene never drawn") << QJsonArray{event("a", "media/pictures/a.jpg", "fireworks")}
                                             << "event a: \"picture\" must be one of";
        QTest::addRow("a scene without an address") << QJsonArray{event("a", QJsonValue::Undefined, "stage")}
                                                    << "event a: a \"picture\" but no media/pictures/ address";
    }

    void seedRefusesAPictureNotItsOwn()
    {
        QFETCH(QJsonArray, events);
        QFETCH(QString, complaint);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QDir seedFolder(QStringLiteral(TUNORA_SEED_DIR));
        // Copied unchanged, so the events written below are what differs from the real seed.
        for (const char *name : {"artists.json", "songs.json", "users.json"})
            QVERIFY(QFile::copy(seedFolder.filePath(QLatin1String(name)), folder.filePath(QLatin1String(name))));
        QFile file(folder.filePath(QStringLiteral("events.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(events).toJson());
        // Closed before loading, because the text may still be in the file's buffer and
        // DemoSeed::load opens the folder on its own.
        file.close();
        try {
            DemoSeed::load(folder.path());
            QFAIL("the seed was taken");
        } catch (const std::runtime_error &error) {
            // The expected text names the event, so the refusal has to be about the right record
            // as well as for the right reason.
            QVERIFY2(QString::fromUtf8(error.what()).contains(complaint), error.what());
        }
    }

private:
    // A member and not a local, because Qt Test calls the test function once per data row on the
    // same object. The articles row is thus compared with the pictures the events row left here;
    // run alone, a row is compared with itself.
    QHash<QByteArray, QString> m_pictureOwners; // a served picture's digest -> whose it is
};

// Decoding with QImage works without a GUI application, so the guiless main is enough here.
QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "tst_demo_catalogue.moc"

#include "DevServerExchange.h"
#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::test::DevServerProcess;
using tunora::test::Exchange;

namespace {

const QByteArray songSelect =
    "id,slug,title,artist_id,album,primary_genre,secondary_genre,release_date,duration,preview_start_seconds,"
    "preview_duration_seconds,audio_url,lyrics_video_url,cover_url,play_count,view_count,"
    "artist:artists!songs_artist_id_fkey(id,name,slug),lyrics(id)";
const QByteArray artistSelect = "id,name,slug,bio,avatar_url,genres,languages,social_links";

QStringList texts(const QJsonArray &rows, const QString &key)
{
    QStringList values;
    for (const QJsonValue &row : rows)
        values.append(row.toObject().value(key).toString());
    return values;
}

} // namespace

// Every route over real HTTPS on loopback, sent by the app's own transport trusting only the
// devserver's authority through TUNORA_EXTRA_CA_CERTS.
class TestDevServerRoutes : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    URLSessionHTTPClient m_client;

    Exchange send(const QByteArray &method, const QByteArray &pathAndQuery, const HttpHeaders &headers = {},
                  std::optional<QByteArray> body = std::nullopt)
    {
        HttpRequest request = m_server.request(method, pathAndQuery);
        request.headers = headers;
        request.body = std::move(body);
        return test::exchange(m_client, request);
    }

    HttpHeaders dataApiHeaders() const
    {
        return {{"apikey", m_server.publishableKey()}, {"Authorization", "Bearer " + m_server.publishableKey()}};
    }

    HttpHeaders userHeaders() const { return {{"Authorization", "Bearer " + m_server.bearerToken()}}; }

    Exchange read(const QByteArray &table, const QByteArray &query)
    {
        return send("GET", "/rest/v1/" + table + "?" + query, dataApiHeaders());
    }

    QJsonObject songBySlug(const QByteArray &slug)
    {
        const Exchange exchange = read("songs", "select=" + songSelect + "&slug=eq." + slug + "&limit=1");
        return exchange.array().first().toObject();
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

    void songReadsCarryTheRowsTheCatalogueDecodes()
    {
        const Exchange trending = read("songs", "select=" + songSelect + "&publication_status=eq.published&order=view_count.desc&limit=12");
        QCOMPARE(trending.status, 200);
        QVERIFY(trending.response.header("Content-Type").startsWith("application/json"));
        const QJsonArray rows = trending.array();
        QCOMPARE(rows.size(), 12);
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            for (const char *key : {"id", "slug", "title", "artist_id", "primary_genre", "audio_url", "cover_url"})
                QVERIFY2(row.value(QLatin1String(key)).isString(), key);
            QVERIFY(row.value("release_date").isString() || row.value("release_date").isNull());
            for (const char *key : {"duration", "preview_start_seconds", "preview_duration_seconds", "play_count", "view_count"})
                QVERIFY2(row.value(QLatin1String(key)).isDouble(), key);
            QVERIFY(row.contains("lyrics_video_url"));
            QVERIFY(row.value("view_count").toInteger() <= previous);
            previous = row.value("view_count").toInteger();
            const QJsonObject artist = row.value("artist").toObject();
            QCOMPARE(artist.value("id").toString(), row.value("artist_id").toString());
            QVERIFY(!artist.value("name").toString().isEmpty() && !artist.value("slug").toString().isEmpty());
            QCOMPARE(row.value("lyrics").toArray().size(), 1);
            QVERIFY(row.value("lyrics").toArray().first().toObject().value("id").isString());
            QVERIFY(row.value("audio_url").toString().startsWith(m_server.origin().toString() + "/media/audio/"));
        }

        const QJsonArray newest = read("songs", "select=" + songSelect + "&publication_status=eq.published&order=release_date.desc.nullslast&limit=12").array();
        const QStringList dates = texts(newest, "release_date");
        QStringList sorted = dates;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        QCOMPARE(dates, sorted);

        const QJsonArray all = read("songs", "select=" + songSelect + "&publication_status=eq.published&order=play_count.desc.nullslast&limit=100").array();
        QVERIFY(all.size() >= 40);
        QVERIFY(!texts(all, "slug").contains("unreleased-demo"));
        // The draft exists, but the publishable key never reads it, not even by asking for it.
        QVERIFY(read("songs", "select=slug&slug=eq.unreleased-demo").array().isEmpty());
    }

    void artistAndDetailReads()
    {
        const QJsonArray featured = read("artists", "select=" + artistSelect + "&order=name.asc&limit=12").array();
        QCOMPARE(featured.size(), 12);
        QStringList names = texts(featured, "name");
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        for (const QJsonValue &value : featured) {
            const QJsonObject artist = value.toObject();
            QVERIFY(artist.value("genres").isArray() && artist.value("languages").isArray());
            QVERIFY(artist.value("social_links").isArray() || artist.value("social_links").isObject());
            QVERIFY(!artist.value("bio").toString().isEmpty());
        }

        const QJsonObject song = songBySlug("kigali-nights");
        QCOMPARE(song.value("title").toString(), QString("Kigali Nights"));
        const QJsonArray lyrics = read("lyrics", "select=plain_text,content&song_id=eq." + song.value("id").toString().toUtf8() + "&limit=1").array();
        QCOMPARE(lyrics.size(), 1);
        QVERIFY(lyrics.first().toObject().value("plain_text").toString().contains("Kigali nights"));
        const QJsonObject timing = lyrics.first().toObject().value("content").toObject().value("timing").toObject();
        QCOMPARE(timing.value("version").toInt(), 1);
        QVERIFY(!timing.value("lines").toArray().isEmpty());

        const QByteArray artistId = song.value("artist_id").toString().toUtf8();
        const QJsonArray artist = read("artists", "select=" + artistSelect + "&slug=eq.kaze-umuhire&limit=1").array();
        QCOMPARE(artist.first().toObject().value("id").toString().toUtf8(), artistId);
        const QJsonArray own = read("songs", "select=" + songSelect + "&artist_id=eq." + artistId + "&publication_status=eq.published&order=release_date.desc.nullslast").array();
        // Four of them are the demo songs whose audio a download refuses.
        QCOMPARE(own.size(), 8);
        const QStringList owners = texts(own, "artist_id");
        QCOMPARE(QSet<QString>(owners.begin(), owners.end()), QSet<QString>{QString::fromUtf8(artistId)});
        const QStringList credits = texts(read("track_artists", "select=track_id&artist_id=eq." + artistId).array(), "track_id");
        const QString featuredOn = songBySlug("imvura-remix-x-kaze").value("id").toString();
        QVERIFY(credits.contains(featuredOn));

        const QByteArray ids = (featuredOn + "," + song.value("id").toString()).toUtf8();
        const QJsonArray byIds = read("songs", "select=" + songSelect + "&id=in.(" + ids + ")&publication_status=eq.published").array();
        const QStringList slugs = texts(byIds, "slug");
        QCOMPARE(QSet<QString>(slugs.begin(), slugs.end()), (QSet<QString>{"kigali-nights", "imvura-remix-x-kaze"}));
        QVERIFY(read("songs", "select=" + songSelect + "&slug=eq.no-such-song&publication_status=eq.published&limit=1").array().isEmpty());
    }

    void candidateSearchProcedureRanksNearSpellings()
    {
        const HttpHeaders headers = dataApiHeaders() + HttpHeaders{{"Content-Type", "application/json"}};
        const Exchange exchange = send("POST", "/rest/v1/rpc/search_public_catalog_candidates", headers,
                                       QByteArray(R"({"p_query":"kigalli","p_limit":24})"));
        QCOMPARE(exchange.status, 200);
        const QJsonArray rows = exchange.array();
        QVERIFY(!rows.isEmpty());
        double previous = 2;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            QVERIFY(row.value("entity_type") == "song" || row.value("entity_type") == "artist");
            QVERIFY(row.value("entity_id").isString() && row.value("label").isString());
            QVERIFY(row.value("score").toDouble() <= previous);
            previous = row.value("score").toDouble();
        }
        QVERIFY(texts(rows, "label").contains("Kigali Nights"));
        const Exchange limited = send("POST", "/rest/v1/rpc/search_public_catalog_candidates", headers,
                                      QByteArray(R"({"p_query":"a","p_limit":1})"));
        QVERIFY(limited.array().size() <= 1);
    }

    void searchWorkerAnswersTheWorkerShape()
    {
        const Exchange exchange = send("GET", "/v1/search?q=afrobeat&limit=50", {{"Accept", "application/json"}});
        QCOMPARE(exchange.status, 200);
        const QJsonObject answer = exchange.object();
        for (const char *key : {"topResults", "songs", "artists", "suggestions"})
            QVERIFY2(answer.value(QLatin1String(key)).isArray(), key);
        QSet<QString> ids;
        for (const QJsonValue &value : answer.value("songs").toArray()) {
            const QJsonObject song = value.toObject();
            QVERIFY(song.value("id").isString() && song.value("slug").isString() && song.value("title").isString());
            QVERIFY(song.value("artist").toObject().value("name").isString());
            ids.insert(song.value("id").toString());
        }
        for (const QJsonValue &value : answer.value("artists").toArray())
            ids.insert(value.toObject().value("id").toString());
        QVERIFY(answer.value("songs").toArray().size() >= 5);
        for (const QJsonValue &value : answer.value("topResults").toArray())
            QVERIFY(ids.contains(value.toObject().value("id").toString()));
        QVERIFY(!answer.contains("correction"));

        const QJsonObject misspelt = send("GET", "/v1/search?q=kigalli").object();
        const QJsonObject correction = misspelt.value("correction").toObject();
        QCOMPARE(correction.value("label").toString(), QString("Kigali Nights"));
        for (const char *key : {"id", "label", "entityType", "score"})
            QVERIFY2(correction.contains(QLatin1String(key)), key);
    }

    void anExactNameComesFirst_data()
    {
        QTest::addColumn<QString>("query");
        // What the first top result must be: "artist" or "song" named `name`, or "genre": a song
        // of the genre `name`.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addRow("an artist") << "kaze umuhire" << "artist" << "Kaze Umuhire";
        QTest::addRow("an artist without case and accents") << "KAZÉ  Umuhíre" << "artist" << "Kaze Umuhire";
        QTest::addRow("a song") << "Kigali Nights" << "song" << "Kigali Nights";
        QTest::addRow("a song named as an artist begins") << "amahoro" << "song" << "Amahoro";
        QTest::addRow("a genre inside an artist's name") << "gakondo" << "genre" << "Gakondo";
        QTest::addRow("a genre without its accents") << "Gákondo" << "genre" << "Gakondo";
        QTest::addRow("a genre inside other genres") << "pop" << "genre" << "Pop";
    }

    void anExactNameComesFirst()
    {
        QFETCH(QString, query);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const Exchange exchange = send("GET", "/v1/search?q=" + QUrl::toPercentEncoding(query) + "&limit=50");
        QCOMPARE(exchange.status, 200);
        const QJsonObject answer = exchange.object();
        QHash<QString, QJsonObject> songs;
        for (const QJsonValue &song : answer.value("songs").toArray())
            songs.insert(song.toObject().value("id").toString(), song.toObject());
        QHash<QString, QJsonObject> artists;
        for (const QJsonValue &artist : answer.value("artists").toArray())
            artists.insert(artist.toObject().value("id").toString(), artist.toObject());
        const QJsonArray top = answer.value("topResults").toArray();
        QVERIFY(!top.isEmpty());
        const QJsonObject first = top.first().toObject();
        const QString id = first.value("id").toString();
        const auto shown = [&] {
            return first.value("entityType").toString() + ": "
                + (songs.contains(id) ? songs[id].value("title") : artists[id].value("name")).toString();
        };
        if (kind == u"genre") {
            QVERIFY2(songs.contains(id), qPrintable(shown()));
            const QStringList genres{songs[id].value("primaryGenre").toString(), songs[id].value("secondaryGenre").toString()};
            QVERIFY2(genres.contains(name), qPrintable(shown()));
        } else {
            QCOMPARE(shown(), kind + ": " + name);
        }
        // The search page's top result is the first song: for an artist, one of theirs.
        const QJsonObject firstSong = answer.value("songs").toArray().first().toObject();
        if (kind == u"artist")
            QCOMPARE(firstSong.value("artist").toObject().value("name").toString(), name);
        if (kind == u"song")
            QCOMPARE(firstSong.value("title").toString(), name);
    }

    void awkwardSearchTextIsFoundOnEverySearchRoute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addRow("parenthesis and comma") << "(Remix), x" << "Imvura (Remix), x Kaze";
        QTest::addRow("plus signs") << "C++" << "C++ Love Song";
        QTest::addRow("double quotes") << "\"Yego\"" << "Say \"Yego\"";
        QTest::addRow("percent sign") << "100%" << "100% Kigali";
        QTest::addRow("apostrophe") << "Mama's" << "Mama's Kitchen";
    }

    void awkwardSearchTextIsFoundOnEverySearchRoute()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        const QByteArray encoded = QUrl::toPercentEncoding(text);
        const Exchange worker = send("GET", "/v1/search?q=" + encoded + "&limit=50");
        QCOMPARE(worker.status, 200);
        QVERIFY(texts(worker.object().value("songs").toArray(), "title").contains(title));

        const Exchange candidates = send("POST", "/rest/v1/rpc/search_public_catalog_candidates",
                                         dataApiHeaders() + HttpHeaders{{"Content-Type", "application/json"}},
                                         QJsonDocument(QJsonObject{{"p_query", text}, {"p_limit", 24}}).toJson(QJsonDocument::Compact));
        QCOMPARE(candidates.status, 200);
        QVERIFY(texts(candidates.array(), "label").contains(title));
    }

    void recommendationsFollowWhatTheUserPlayed()
    {
        const QJsonObject amapiano = songBySlug("log-drum-diaries");
        const QByteArray event = QJsonDocument(QJsonObject{
            {"eventId", "8E2E7F7A-1D8C-4C52-9B71-0A0B6C7D8E9F"}, {"eventType", "detail_view"},
            {"songId", amapiano.value("id")}, {"sessionId", "0C2E7F7A-1D8C-4C52-9B71-0A0B6C7D8E9F"},
            {"position", 0}, {"duration", 0}, {"portion", 0}, {"timeSpent", 0},
            // One range: Clang takes a braced QJsonArray holding only another for a copy of it.
            {"playedRanges", QJsonArray{QJsonValue(QJsonArray{0, 0})}}, {"source", "catalog"}}).toJson(QJsonDocument::Compact);
        // A listener without a seeded history: this one play is all the recommender knows.
        const HttpHeaders user{{"Authorization", "Bearer " + m_server.bearerToken(QStringLiteral("kalisa@tunora.test"))}};
        const HttpHeaders json = user + HttpHeaders{{"Content-Type", "application/json"}};
        QCOMPARE(send("POST", "/api/personalization/playback", json, event).status, 200);

        const Exchange exchange = send("GET", "/v1/recommendations?count=5", user + HttpHeaders{{"Accept", "application/json"}});
        QCOMPARE(exchange.status, 200);
        const QJsonObject answer = exchange.object();
        QVERIFY(answer.value("recommendationId").isString());
        QVERIFY(QStringList({"gemini", "supabase_fallback", "local_reasoning"}).contains(answer.value("source").toString()));
        const QJsonArray songs = answer.value("songs").toArray();
        QCOMPARE(songs.size(), 5);
        QVERIFY(!texts(songs, "id").contains(amapiano.value("id").toString()));
        QCOMPARE(songs.first().toObject().value("primaryGenre").toString(), QString("Amapiano"));
        const QJsonObject artist = songs.first().toObject().value("artist").toObject();
        QVERIFY(artist.value("id").isString() && artist.value("name").isString() && artist.value("slug").isString());
    }

    void mixLeavesOutWhatTheCallerExcludesUntilTheCycleResets()
    {
        const QString seed = songBySlug("kigali-nights").value("id").toString();
        const QString current = songBySlug("umutima").value("id").toString();
        const HttpHeaders json = userHeaders() + HttpHeaders{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        const auto mix = [&](const QJsonObject &request) {
            return send("POST", "/v1/mix", json, QJsonDocument(request).toJson(QJsonDocument::Compact));
        };

        Exchange exchange = mix({{"seedSongId", seed}, {"currentSongId", current}, {"excludeSongIds", QJsonArray{seed, current}},
                                 {"recentSongIds", QJsonArray{seed}}, {"count", 4}});
        QCOMPARE(exchange.status, 200);
        QJsonObject answer = exchange.object();
        QVERIFY(answer.value("mixId").isString() && answer.value("recommendationId").isString());
        QCOMPARE(answer.value("cycleReset").toBool(true), false);
        QJsonArray songs = answer.value("songs").toArray();
        QCOMPARE(songs.size(), 4);
        QVERIFY(!texts(songs, "id").contains(seed) && !texts(songs, "id").contains(current));
        // Songs of the seed's artist come first.
        QCOMPARE(songs.first().toObject().value("artist").toObject().value("slug").toString(), QString("kaze-umuhire"));

        const QString mixId = answer.value("mixId").toString();
        QJsonArray everything;
        for (const QJsonValue &row : read("songs", "select=id&publication_status=eq.published").array())
            everything.append(row.toObject().value("id"));
        answer = mix({{"mixId", mixId}, {"seedSongId", seed}, {"currentSongId", current}, {"excludeSongIds", everything},
                      {"recentSongIds", QJsonArray{current}}, {"count", 99}}).object();
        QCOMPARE(answer.value("mixId").toString(), mixId);
        QCOMPARE(answer.value("cycleReset").toBool(), true);
        songs = answer.value("songs").toArray();
        QCOMPARE(songs.size(), 20);
        QVERIFY(!texts(songs, "id").contains(current));
    }

    void analyticsCountsGuestPlays()
    {
        const QJsonObject before = songBySlug("cattle-song");
        const QByteArray body = QJsonDocument(QJsonObject{{"songId", before.value("id")}, {"eventType", "play"}, {"source", "app"}})
                                    .toJson(QJsonDocument::Compact);
        QCOMPARE(send("POST", "/api/analytics/play", {{"Content-Type", "application/json"}}, body).status, 200);
        QCOMPARE(send("POST", "/api/analytics/play", userHeaders() + HttpHeaders{{"Content-Type", "application/json"}}, body).status, 200);
        QCOMPARE(songBySlug("cattle-song").value("play_count").toInteger(), before.value("play_count").toInteger() + 2);
    }

    void filterSyntax_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("titles");
        const QByteArray select = "select=title&publication_status=eq.published&";
        const auto quotedSearch = [&](const QByteArray &encodedPattern) {
            return select + "or=(title.ilike.%22*" + encodedPattern + "*%22,primary_genre.ilike.%22*" + encodedPattern
                + "*%22,secondary_genre.ilike.%22*" + encodedPattern + "*%22)&limit=24";
        };
        QTest::addRow("quoted value holding a parenthesis and a comma")
            << quotedSearch("(Remix)%2C%20x") << QStringList{"Imvura (Remix), x Kaze"};
        QTest::addRow("plus signs sent percent-encoded") << quotedSearch("C%2B%2B") << QStringList{"C++ Love Song"};
        QTest::addRow("plus signs sent raw mean spaces") << quotedSearch("C++") << QStringList{};
        QTest::addRow("escaped quotes inside a quoted value")
            << quotedSearch("%5C%22Yego%5C%22") << QStringList{"Say \"Yego\""};
        QTest::addRow("escaped backslash inside a quoted value")
            << quotedSearch("%5C%5C%5C%5C") << QStringList{"Left \\ Right"};
        QTest::addRow("escaped percent sign") << quotedSearch("100%5C%5C%25") << QStringList{"100% Kigali"};
        QTest::addRow("unquoted search") << select + "or=(title.ilike.*hymn*,primary_genre.ilike.*hymn*)"
                                         << QStringList{"Morning Hymn", "Grandmother's Hymn"};
        QTest::addRow("plain filter value is taken as sent, quotes included")
            << select + "title=eq.Say%20%22Yego%22" << QStringList{"Say \"Yego\""};
        QTest::addRow("apostrophe is data, not SQL") << select + "title=eq.Mama's%20Kitchen" << QStringList{"Mama's Kitchen"};
        QTest::addRow("SQL in a value matches nothing")
            << select + "title=eq.x'%20OR%20'1'='1" << QStringList{};
        QTest::addRow("quoted list element holding a comma")
            << select + "title=in.(%22Imvura%20(Remix)%2C%20x%20Kaze%22,Kigali%20Nights)"
            << QStringList{"Kigali Nights", "Imvura (Remix), x Kaze"};
        QTest::addRow("nested and inside or")
            << select + "or=(and(primary_genre.eq.Electronic,title.ilike.*love*),title.eq.Amahoro)"
            << QStringList{"Amahoro", "C++ Love Song"};
        QTest::addRow("negated filter") << select + "artist_id=not.is.null&primary_genre=eq.Reggae&title=not.ilike.*e*"
                                        << QStringList{"Babylon Traffic"};
    }

    void filterSyntax()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, titles);
        const Exchange exchange = read("songs", query);
        QCOMPARE(exchange.status, 200);
        QStringList found = texts(exchange.array(), "title");
        found.sort();
        titles.sort();
        QCOMPARE(found, titles);
    }

    void statusTable_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("credentials"); // "key", "user", "bad" or ""
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        QTest::addRow("data API without a key") << QByteArray("GET") << QByteArray("/rest/v1/songs?select=id") << QByteArray() << QByteArray() << 401;
        QTest::addRow("data API with a wrong key") << QByteArray("GET") << QByteArray("/rest/v1/songs?select=id") << QByteArray("bad") << QByteArray() << 401;
        QTest::addRow("unclosed logic tree") << QByteArray("GET") << QByteArray("/rest/v1/songs?or=(title.eq.a") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("unquoted comma inside a logic tree") << QByteArray("GET") << QByteArray("/rest/v1/songs?or=(title.ilike.*(Remix),%20x*)") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("logic tree nested beyond reason")
            << QByteArray("GET") << "/rest/v1/songs?or=(" + QByteArray("and(").repeated(100) + "title.eq.x" + QByteArray(")").repeated(101)
            << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("embedding nested beyond reason")
            << QByteArray("GET") << "/rest/v1/songs?select=" + QByteArray("lyrics(").repeated(100) + "id" + QByteArray(")").repeated(100)
            << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("unknown operator") << QByteArray("GET") << QByteArray("/rest/v1/songs?title=like2.x") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("unknown column") << QByteArray("GET") << QByteArray("/rest/v1/songs?select=id,secret") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("column name holding SQL") << QByteArray("GET") << QByteArray("/rest/v1/songs?id;DROP%20TABLE%20songs=eq.1") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("order on an unknown column") << QByteArray("GET") << QByteArray("/rest/v1/songs?order=rowid.desc") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("limit that is not a number") << QByteArray("GET") << QByteArray("/rest/v1/songs?limit=ten") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("text where a count is expected") << QByteArray("GET") << QByteArray("/rest/v1/songs?play_count=gt.many") << QByteArray("key") << QByteArray() << 400;
        QTest::addRow("embedding without a foreign key name") << QByteArray("GET") << QByteArray("/rest/v1/songs?select=id,artists(name)") << QByteArray("key") << QByteArray() << 300;
        QTest::addRow("unknown table") << QByteArray("GET") << QByteArray("/rest/v1/sqlite_master") << QByteArray("key") << QByteArray() << 404;
        QTest::addRow("unknown procedure") << QByteArray("POST") << QByteArray("/rest/v1/rpc/drop_everything") << QByteArray("key") << QByteArray("{}") << 404;
        QTest::addRow("procedure with a body that is not JSON") << QByteArray("POST") << QByteArray("/rest/v1/rpc/search_public_catalog_candidates") << QByteArray("key") << QByteArray("{p_query") << 400;
        QTest::addRow("procedure with unknown arguments") << QByteArray("POST") << QByteArray("/rest/v1/rpc/search_public_catalog_candidates") << QByteArray("key") << QByteArray(R"({"q":"x"})") << 404;
        QTest::addRow("writing to a table") << QByteArray("POST") << QByteArray("/rest/v1/songs") << QByteArray("key") << QByteArray("{}") << 405;
        QTest::addRow("unknown path") << QByteArray("GET") << QByteArray("/nothing/here") << QByteArray() << QByteArray() << 404;
        QTest::addRow("search without a query") << QByteArray("GET") << QByteArray("/v1/search?q=%20") << QByteArray() << QByteArray() << 400;
        QTest::addRow("search with a limit that is no number") << QByteArray("GET") << QByteArray("/v1/search?q=gospel&limit=ten") << QByteArray() << QByteArray() << 400;
        QTest::addRow("recommendations without a token") << QByteArray("GET") << QByteArray("/v1/recommendations?count=3") << QByteArray() << QByteArray() << 401;
        QTest::addRow("recommendations with a wrong token") << QByteArray("GET") << QByteArray("/v1/recommendations?count=3") << QByteArray("bad") << QByteArray() << 401;
        QTest::addRow("recommendations with the publishable key as token") << QByteArray("GET") << QByteArray("/v1/recommendations") << QByteArray("key") << QByteArray() << 401;
        QTest::addRow("mix without a token") << QByteArray("POST") << QByteArray("/v1/mix") << QByteArray() << QByteArray("{}") << 401;
        QTest::addRow("mix without a seed") << QByteArray("POST") << QByteArray("/v1/mix") << QByteArray("user") << QByteArray(R"({"currentSongId":"x"})") << 400;
        QTest::addRow("mix of an unknown seed") << QByteArray("POST") << QByteArray("/v1/mix") << QByteArray("user") << QByteArray(R"({"seedSongId":"x","currentSongId":"x"})") << 404;
        QTest::addRow("playback event without a token") << QByteArray("POST") << QByteArray("/api/personalization/playback") << QByteArray() << QByteArray("{}") << 401;
        QTest::addRow("playback event missing its fields") << QByteArray("POST") << QByteArray("/api/personalization/playback") << QByteArray("user") << QByteArray(R"({"eventType":"skip"})") << 400;
        QTest::addRow("analytics with a wrong token") << QByteArray("POST") << QByteArray("/api/analytics/play") << QByteArray("bad") << QByteArray(R"({"songId":"x","eventType":"play","source":"app"})") << 401;
        QTest::addRow("analytics of an unknown song") << QByteArray("POST") << QByteArray("/api/analytics/play") << QByteArray() << QByteArray(R"({"songId":"x","eventType":"play","source":"app"})") << 404;
        QTest::addRow("analytics with an unknown event type") << QByteArray("POST") << QByteArray("/api/analytics/play") << QByteArray() << QByteArray(R"({"songId":"x","eventType":"like","source":"app"})") << 400;
        QTest::addRow("set-name without a token") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray() << QByteArray(R"({"name":"Ana"})") << 401;
        QTest::addRow("set-name with a wrong token") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("bad") << QByteArray(R"({"name":"Ana"})") << 401;
        QTest::addRow("set-name, body not JSON") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << QByteArray("{name") << 400;
        QTest::addRow("set-name without a name") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << QByteArray("{}") << 400;
        QTest::addRow("set-name, name not text") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << QByteArray(R"({"name":7})") << 400;
        QTest::addRow("set-name, blank name") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << QByteArray(R"({"name":"  "})") << 400;
        QTest::addRow("set-name, name over 200") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << "{\"name\":\"" + QByteArray(201, 'a') + "\"}" << 400;
        QTest::addRow("set-name") << QByteArray("POST") << QByteArray("/api/user/set-name") << QByteArray("user") << QByteArray(R"({"name":"Ana  Lopez"})") << 200;
        QTest::addRow("preference without a token") << QByteArray("GET") << QByteArray("/api/user/news-email-preference") << QByteArray() << QByteArray() << 401;
        QTest::addRow("preference update without a token") << QByteArray("PATCH") << QByteArray("/api/user/news-email-preference") << QByteArray() << QByteArray(R"({"subscribed":true,"source":"prompt","promptCompleted":true})") << 401;
        QTest::addRow("preference update missing source") << QByteArray("PATCH") << QByteArray("/api/user/news-email-preference") << QByteArray("user") << QByteArray(R"({"subscribed":true,"promptCompleted":true})") << 400;
        QTest::addRow("preference update, subscribed as text") << QByteArray("PATCH") << QByteArray("/api/user/news-email-preference") << QByteArray("user") << QByteArray(R"({"subscribed":"yes","source":"prompt","promptCompleted":true})") << 400;
        QTest::addRow("preference with another method") << QByteArray("POST") << QByteArray("/api/user/news-email-preference") << QByteArray("user") << QByteArray("{}") << 405;
        QTest::addRow("media that does not exist") << QByteArray("GET") << QByteArray("/media/audio/nothing.mp3") << QByteArray() << QByteArray() << 404;
        QTest::addRow("media path climbing out of its folder") << QByteArray("GET") << QByteArray("/media/audio/..%2F..%2Fcatalogue.sqlite") << QByteArray() << QByteArray() << 404;
        QTest::addRow("the credentials are not media") << QByteArray("GET") << QByteArray("/media/..%2Fpublishable-key/x") << QByteArray() << QByteArray() << 404;
        QTest::addRow("video that does not exist") << QByteArray("GET") << QByteArray("/media/video/nothing.webm") << QByteArray() << QByteArray() << 404;
        QTest::addRow("fault of a video that does not exist") << QByteArray("GET") << QByteArray("/media/video/cut/nothing.webm") << QByteArray() << QByteArray() << 404;
        QTest::addRow("video fault that does not exist") << QByteArray("GET") << QByteArray("/media/video/slow/bands.webm") << QByteArray() << QByteArray() << 404;
        QTest::addRow("embed of a short id") << QByteArray("GET") << QByteArray("/embed/dQw4w9WgXc") << QByteArray() << QByteArray() << 400;
        QTest::addRow("embed of a long id") << QByteArray("GET") << QByteArray("/embed/tunoraSlowRain") << QByteArray() << QByteArray() << 400;
        QTest::addRow("embed of an id with markup") << QByteArray("GET") << QByteArray("/embed/%3Cb%3Exxxxxxxx") << QByteArray() << QByteArray() << 400;
    }

    // The news e-mail preference: the seed's answer, then what a PATCH stores.
    void newsEmailPreferenceRoundTrip()
    {
        const Exchange before = send("GET", "/api/user/news-email-preference", userHeaders());
        QCOMPARE(before.status, 200);
        QCOMPARE(QJsonDocument::fromJson(before.body).object(),
                 (QJsonObject{{"subscribed", true}, {"promptCompleted", true}, {"syncStatus", "synced"}}));
        HttpHeaders headers = userHeaders();
        headers += HttpHeaders{{"Content-Type", "application/json"}};
        const Exchange patched = send("PATCH", "/api/user/news-email-preference", headers,
                                      QByteArray(R"({"subscribed":false,"source":"profile","promptCompleted":false})"));
        QCOMPARE(patched.status, 200);
        QCOMPARE(QJsonDocument::fromJson(patched.body).object().value("subscribed").toBool(), false);
        const QJsonObject after = QJsonDocument::fromJson(send("GET", "/api/user/news-email-preference", userHeaders()).body).object();
        QCOMPARE(after.value("subscribed"), QJsonValue(false));
        // A choice made on the profile leaves an earlier answer to the prompt standing.
        QCOMPARE(after.value("promptCompleted"), QJsonValue(true));
    }

    void statusTable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, credentials);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        HttpHeaders headers;
        if (credentials == "key")
            headers = dataApiHeaders();
        else if (credentials == "user")
            headers = userHeaders();
        else if (credentials == "bad")
            headers = {{"apikey", "not-the-key-0123456789"}, {"Authorization", "Bearer not-a-token-0123456789"}};
        if (!body.isEmpty())
            headers += HttpHeaders{{"Content-Type", "application/json"}};
        const Exchange exchange = send(method, path, headers, body.isEmpty() ? std::nullopt : std::optional(body));
        QCOMPARE(exchange.status, status);
        QVERIFY2(QJsonDocument::fromJson(exchange.body).isObject(), exchange.body.constData());
        if (status == 401)
            QVERIFY(!exchange.response.header("WWW-Authenticate").isEmpty() || path.startsWith("/rest/"));
        // Whatever it was sent, the server is still there.
        QCOMPARE(send("GET", "/v1/search?q=kigali").status, 200);
    }

    // What a hosted service caps, it answers with a refusal and no work done; the limits themselves
    // still get their answer.
    void searchTextIsCapped_data()
    {
        QTest::addColumn<QByteArray>("route"); // "worker" or "procedure"
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::addRow("worker, at the limit") << QByteArray("worker") << 256 << 200;
        QTest::addRow("worker, one more") << QByteArray("worker") << 257 << 400;
        QTest::addRow("worker, ten thousand") << QByteArray("worker") << 10000 << 400;
        QTest::addRow("procedure, at the limit") << QByteArray("procedure") << 256 << 200;
        QTest::addRow("procedure, one more") << QByteArray("procedure") << 257 << 400;
        QTest::addRow("procedure, a quarter megabyte") << QByteArray("procedure") << 256 * 1024 << 400;
    }

    void searchTextIsCapped()
    {
        QFETCH(QByteArray, route);
        QFETCH(int, length);
        QFETCH(int, status);
        const QByteArray text = QByteArray("kigali ").repeated(length / 7 + 1).left(length);
        const Exchange exchange = route == "worker"
            ? send("GET", "/v1/search?q=" + QUrl::toPercentEncoding(QString::fromLatin1(text)))
            : send("POST", "/rest/v1/rpc/search_public_catalog_candidates",
                   dataApiHeaders() + HttpHeaders{{"Content-Type", "application/json"}},
                   QJsonDocument(QJsonObject{{"p_query", QString::fromLatin1(text)}, {"p_limit", 24}}).toJson());
        QCOMPARE(exchange.status, status);
        if (status == 200)
            QVERIFY(!exchange.body.isEmpty());
    }

    // A filter wider than the service takes is the caller's mistake (400), and nothing of the
    // database's own wording leaves the server.
    void overWideFilterIsRefusedWithoutDatabaseText_data()
    {
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<int>("status");
        const auto terms = [](int count, const QByteArray &tree = "or") {
            QByteArrayList list;
            for (int i = 0; i < count; ++i)
                list.append("title.neq.t" + QByteArray::number(i));
            return tree + "=(" + list.join(',') + ")";
        };
        QTest::addRow("a thousand terms") << terms(1000, "and") << 200;
        QTest::addRow("a thousand and one terms") << terms(1001) << 400;
        QTest::addRow("terms spread over two trees") << terms(600) + "&" + terms(401, "and") << 400;
    }

    void overWideFilterIsRefusedWithoutDatabaseText()
    {
        QFETCH(QByteArray, filter);
        QFETCH(int, status);
        const Exchange exchange = read("songs", "select=slug&" + filter);
        QCOMPARE(exchange.status, status);
        for (const char *word : {"sqlite", "expression", "sql", "parser"})
            QVERIFY2(!exchange.body.toLower().contains(word), exchange.body.constData());
    }

    // The hosted data API's row rules: with the publishable key only published songs are rows at
    // all, however the filter is written and wherever songs are embedded.
    void draftsAreNeverRead_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("query");
        QTest::addRow("everything that is not published") << QByteArray("songs") << QByteArray("select=slug&publication_status=neq.published");
        QTest::addRow("drafts by name") << QByteArray("songs") << QByteArray("select=slug&publication_status=eq.draft");
        QTest::addRow("the draft's slug") << QByteArray("songs") << QByteArray("select=slug&slug=eq.unreleased-demo");
        QTest::addRow("either, in a tree") << QByteArray("songs") << QByteArray("select=slug&or=(publication_status.neq.published,slug.eq.unreleased-demo)");
        QTest::addRow("negated") << QByteArray("songs") << QByteArray("select=slug&publication_status=not.eq.published");
        QTest::addRow("no filter at all") << QByteArray("songs") << QByteArray("select=slug");
        QTest::addRow("embedded in lyrics") << QByteArray("lyrics") << QByteArray("select=song_id,songs(slug)");
    }

    void draftsAreNeverRead()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, query);
        const Exchange exchange = read(table, query);
        QCOMPARE(exchange.status, 200);
        QVERIFY2(!exchange.body.contains("unreleased-demo"), exchange.body.left(300).constData());
        if (query == "select=slug")
            QVERIFY(exchange.array().size() >= 40);
    }

    // A draft's own rows (its lyrics, its credits) are hidden with it; a published song's are not.
    void aDraftsRowsAreHiddenWithIt_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<QByteArray>("slug");
        QTest::addColumn<int>("rows");
        QTest::addRow("the draft's lyrics") << QByteArray("lyrics") << QByteArray("song_id") << QByteArray("unreleased-demo") << 0;
        QTest::addRow("the draft's credits") << QByteArray("track_artists") << QByteArray("track_id") << QByteArray("unreleased-demo") << 0;
        QTest::addRow("a published song's lyrics") << QByteArray("lyrics") << QByteArray("song_id") << QByteArray("bus-to-musanze") << 1;
        QTest::addRow("a published song's credits") << QByteArray("track_artists") << QByteArray("track_id") << QByteArray("bus-to-musanze") << 1;
    }

    void aDraftsRowsAreHiddenWithIt()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, column);
        QFETCH(QByteArray, slug);
        QFETCH(int, rows);
        const QByteArray id = DevServerProcess::seedId(QStringLiteral("song"), QString::fromLatin1(slug)).toLatin1();
        const Exchange exchange = read(table, "select=" + column + "&" + column + "=eq." + id);
        QCOMPARE(exchange.status, 200);
        QCOMPARE(exchange.array().size(), rows);
    }

    // Refusals that come from a request's head are sent before its body is read: here the body
    // is never sent at all, and the answer still comes.
    void headsAreCheckedBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray rpc = "POST /rest/v1/rpc/search_public_catalog_candidates HTTP/1.1\r\nHost: x\r\n";
        QTest::addRow("a body over the limit") << rpc + "apikey: " + m_server.publishableKey() + "\r\nContent-Length: 50000000\r\n" << 413;
        QTest::addRow("a data API body without a key") << rpc + "Content-Length: 1000\r\n" << 401;
        QTest::addRow("a data API body with a wrong key") << rpc + "apikey: not-the-key\r\nContent-Length: 1000\r\n" << 401;
        QTest::addRow("a mix without a token") << QByteArray("POST /v1/mix HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n") << 401;
        QTest::addRow("a playback event with a wrong token")
            << QByteArray("POST /api/personalization/playback HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer nope\r\nContent-Length: 1000\r\n") << 401;
        QTest::addRow("a body of unknown length") << rpc + "apikey: " + m_server.publishableKey() + "\r\nTransfer-Encoding: chunked\r\n" << 411;
        QTest::addRow("an address over the limit") << "GET /v1/search?q=" + QByteArray(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n" << 414;
        QTest::addRow("headers over the limit") << "GET /v1/search?q=a HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(40000, 'a') + "\r\n" << 431;
    }

    void headsAreCheckedBeforeTheBody()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QSslSocket socket;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(m_server.certificateAuthorityPath()));
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted(m_server.origin().host(), quint16(m_server.origin().port()));
        QVERIFY2(socket.waitForEncrypted(20'000), qPrintable(socket.errorString()));
        socket.write(head + "\r\n");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(20'000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.left(300).constData());
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(answer.toLower().contains("connection: close"));
        // A small refused body is taken and dropped before the connection closes; a large one, or
        // none that could be framed, is not waited for.
        if (status == 401)
            socket.write(QByteArray(1000, ' '));
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20'000))
            ;
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(!body.isEmpty());
        QCOMPARE(send("GET", "/v1/search?q=kigali").status, 200);
    }

    // A refused body that does arrive is dropped as it comes, and the client reads the refusal.
    void aRefusedBodyIsDroppedAndAnswered()
    {
        const Exchange tooLarge = send("POST", "/rest/v1/rpc/search_public_catalog_candidates",
                                       dataApiHeaders() + HttpHeaders{{"Content-Type", "application/json"}},
                                       QByteArray(2 * 1024 * 1024, ' '));
        QCOMPARE(tooLarge.status, 413);
        const Exchange unauthorized = send("POST", "/v1/mix", {{"Content-Type", "application/json"}}, QByteArray(100'000, ' '));
        QCOMPARE(unauthorized.status, 401);
        QCOMPARE(send("GET", "/v1/search?q=kigali").status, 200);
    }

    // The music-video clip and the stand-in embed page the video player is tried against.
    void videoRoutes()
    {
        const Exchange clip = send("GET", "/media/video/bands.webm", HttpHeaders{{"Range", "bytes=0-3"}});
        QCOMPARE(clip.status, 206);
        QCOMPARE(clip.response.header("Content-Type"), QByteArray("video/webm"));
        QCOMPARE(clip.body, QByteArray("\x1a\x45\xdf\xa3", 4)); // the Matroska signature
        QVERIFY(!clip.response.header("ETag").isEmpty());

        const Exchange embed = send("GET", "/embed/dQw4w9WgXcQ");
        QCOMPARE(embed.status, 200);
        QVERIFY(embed.response.header("Content-Type").startsWith("text/html"));
        QVERIFY(embed.body.contains("<title>dQw4w9WgXcQ</title>"));
        // It answers the page that listens, and tries nothing else.
        QVERIFY(embed.body.contains("'listening'"));
        QVERIFY(!embed.body.contains("top.location"));
        QCOMPARE(send("GET", "/embed/serverError").status, 500);
        QVERIFY(send("GET", "/embed/escapeFrame").body.contains("top.location"));
        const Exchange escape = send("GET", "/embed/dQw4w9WgXcQ?escape=1");
        QCOMPARE(escape.status, 200);
        QVERIFY(escape.body.contains("top.location"));
        QVERIFY(escape.body.contains("file:///etc/hostname"));
        QVERIFY(escape.body.contains("src=\"http://"));
    }

    void mediaRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first"); // -1: from the end
        QTest::addColumn<qint64>("length"); // -1: to the end of the file

        QTest::addRow("no range") << QByteArray() << 200 << qint64(0) << qint64(-1);
        QTest::addRow("first bytes") << QByteArray("bytes=0-15") << 206 << qint64(0) << qint64(16);
        QTest::addRow("open-ended") << QByteArray("bytes=1000-") << 206 << qint64(1000) << qint64(-1);
        QTest::addRow("suffix") << QByteArray("bytes=-500") << 206 << qint64(-500) << qint64(500);
        QTest::addRow("end beyond the file is cut") << QByteArray("bytes=100-99999999") << 206 << qint64(100) << qint64(-1);
        QTest::addRow("several ranges get the whole file") << QByteArray("bytes=0-1,5-6") << 200 << qint64(0) << qint64(-1);
        QTest::addRow("reversed range is ignored") << QByteArray("bytes=9-2") << 200 << qint64(0) << qint64(-1);
        QTest::addRow("another unit is ignored") << QByteArray("items=0-5") << 200 << qint64(0) << qint64(-1);
        QTest::addRow("start beyond the end") << QByteArray("bytes=99999999-") << 416 << qint64(0) << qint64(0);
        QTest::addRow("empty suffix") << QByteArray("bytes=-0") << 416 << qint64(0) << qint64(0);
    }

    void mediaRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, length);
        const QByteArray audioPath = QUrl(songBySlug("kigali-nights").value("audio_url").toString()).path().toUtf8();
        const Exchange whole = send("GET", audioPath);
        QCOMPARE(whole.status, 200);
        const qint64 size = whole.body.size();
        QVERIFY(whole.body.startsWith("ID3"));

        const Exchange exchange = send("GET", audioPath, range.isEmpty() ? HttpHeaders{} : HttpHeaders{{"Range", range}});
        QCOMPARE(exchange.status, status);
        QCOMPARE(exchange.response.header("Accept-Ranges"), QByteArray("bytes"));
        if (status == 416) {
            QCOMPARE(exchange.response.header("Content-Range"), "bytes */" + QByteArray::number(size));
            return;
        }
        QCOMPARE(exchange.response.header("Content-Type"), QByteArray("audio/mpeg"));
        const qint64 start = first < 0 ? size + first : first;
        const qint64 expected = length < 0 ? size - start : length;
        QCOMPARE(qint64(exchange.body.size()), expected);
        QCOMPARE(exchange.body, whole.body.mid(start, expected));
        if (status == 206) {
            QCOMPARE(exchange.response.header("Content-Range"),
                     "bytes " + QByteArray::number(start) + '-' + QByteArray::number(start + expected - 1) + '/' + QByteArray::number(size));
        }
    }

    // A resumed download sends the version it holds: the rest comes only from that version.
    void mediaIfRange_data()
    {
        QTest::addColumn<bool>("sameVersion");
        QTest::addRow("the file's own ETag") << true;
        QTest::addRow("another version") << false;
    }

    void mediaIfRange()
    {
        QFETCH(bool, sameVersion);
        const QByteArray audioPath = QUrl(songBySlug("kigali-nights").value("audio_url").toString()).path().toUtf8();
        const Exchange whole = send("GET", audioPath);
        const QByteArray etag = whole.response.header("ETag");
        QVERIFY(etag.startsWith('"') && etag.endsWith('"') && etag.size() > 2);
        QCOMPARE(send("GET", audioPath).response.header("ETag"), etag);

        const Exchange exchange = send("GET", audioPath,
                                       HttpHeaders{{"Range", "bytes=1000-"}, {"If-Range", sameVersion ? etag : "\"other\""}});
        QCOMPARE(exchange.status, sameVersion ? 206 : 200);
        QCOMPARE(exchange.response.header("ETag"), etag);
        QCOMPARE(exchange.body, sameVersion ? whole.body.mid(1000) : whole.body);
    }

    void coversAreImages()
    {
        const QJsonObject song = songBySlug("amahoro");
        const Exchange cover = send("GET", QUrl(song.value("cover_url").toString()).path().toUtf8());
        QCOMPARE(cover.status, 200);
        QCOMPARE(cover.response.header("Content-Type"), QByteArray("image/jpeg"));
        QVERIFY(cover.body.startsWith("\xFF\xD8"));
        const QJsonObject artist = read("artists", "select=avatar_url&slug=eq.amahoro-voices").array().first().toObject();
        QCOMPARE(send("GET", QUrl(artist.value("avatar_url").toString()).path().toUtf8()).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestDevServerRoutes)
#include "tst_devserver_routes.moc"

#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::test::DevServerProcess;

// The web API's station routes on the devserver, over its seeded stations: orders, search, paging,
// the forms a station's answers take, who may call what, and that plays and likes are counted.
class TestStationRoutes : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    URLSessionHTTPClient m_client;

    struct Exchange {
        int status = 0;
        QJsonDocument json;
    };

    Exchange send(const QByteArray &method, const QByteArray &target, const QString &who = QString())
    {
        HttpRequest request = m_server.request(method, target);
        if (who == u"wrong")
            request.setHeader("Authorization", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyX2FkYSJ9.c2lnbmF0dXJl");
        else if (!who.isEmpty())
            request.setHeader("Authorization", "Bearer " + m_server.bearerToken(who));
        const HttpResult result = QCoro::waitFor(m_client.send(request));
        return {result.response.statusCode, QJsonDocument::fromJson(result.body)};
    }

    QStringList slugsOf(const QByteArray &target)
    {
        const Exchange answer = send("GET", target);
        QStringList slugs;
        for (const QJsonValue &station : answer.json.object().value("stations").toArray())
            slugs.append(station.toObject().value("slug").toString());
        return slugs;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void orders_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");

        QTest::addRow("trending by plays") << QByteArray("sort=trending&limit=3&offset=0")
                                           << QStringList{"dance-floor-heat", "festival-mainstage", "amapiano-nights"} << 3 << 24;
        QTest::addRow("ties by id") << QByteArray("sort=trending&limit=2&offset=14")
                                    << QStringList{"lake-kivu-chill", "acoustic-corner"} << 2 << 24;
        QTest::addRow("popular by likes") << QByteArray("sort=popular&limit=2&offset=0")
                                          << QStringList{"dance-floor-heat", "festival-mainstage"} << 2 << 24;
        QTest::addRow("recent by creation") << QByteArray("sort=recent&limit=1&offset=0") << QStringList{"rainy-day-soul"} << 1 << 24;
        QTest::addRow("defaults") << QByteArray() << QStringList{"dance-floor-heat"} << 20 << 24;
        QTest::addRow("the last page") << QByteArray("limit=100&offset=20") << QStringList{} << 4 << 24;
        QTest::addRow("past the end") << QByteArray("limit=5&offset=10000") << QStringList{} << 0 << 24;
        QTest::addRow("search in names, any case") << QByteArray("search=KIGALI") << QStringList{} << 2 << 2;
        QTest::addRow("search in descriptions") << QByteArray("search=guitar") << QStringList{"acoustic-corner"} << 1 << 1;
        QTest::addRow("search encoded") << QByteArray("search=Code%20%26%20Coffee") << QStringList{"code-and-coffee"} << 1 << 1;
        QTest::addRow("search trimmed as the client trims") << QByteArray("search=%20%0A%09KIGALI%C2%A0%20") << QStringList{} << 2 << 2;
        QTest::addRow("blanks only search everything") << QByteArray("search=%20%0A&limit=1") << QStringList{"dance-floor-heat"} << 1 << 24;
        QTest::addRow("search finding nothing") << QByteArray("search=zzz") << QStringList{} << 0 << 0;
        // Road Trip Musanze, newer, has "night drive" in its description.
        QTest::addRow("a station named exactly comes first") << QByteArray("sort=recent&search=night%20drive")
                                                             << QStringList{"night-drive", "road-trip-musanze"} << 2 << 2;
        QTest::addRow("a name without its case and accents") << QByteArray("sort=recent&search=N%C3%8FGHT%20DR%C3%AFVE")
                                                             << QStringList{"night-drive", "road-trip-musanze"} << 2 << 2;
    }

    void orders()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        QFETCH(int, total);
        const Exchange answer = send("GET", "/api/stations?" + query);
        QCOMPARE(answer.status, 200);
        const QJsonObject body = answer.json.object();
        const QJsonArray stations = body.value("stations").toArray();
        QCOMPARE(stations.size(), count);
        QCOMPARE(body.value("total").toInt(), total);
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(stations[i].toObject().value("slug").toString(), first[i]);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");

        QTest::addRow("unknown sort") << QByteArray("GET") << QByteArray("/api/stations?sort=newest") << "" << 400;
        QTest::addRow("limit 0") << QByteArray("GET") << QByteArray("/api/stations?limit=0") << "" << 400;
        QTest::addRow("limit 101") << QByteArray("GET") << QByteArray("/api/stations?limit=101") << "" << 400;
        QTest::addRow("limit not decimal") << QByteArray("GET") << QByteArray("/api/stations?limit=1e1") << "" << 400;
        QTest::addRow("negative offset") << QByteArray("GET") << QByteArray("/api/stations?offset=-1") << "" << 400;
        QTest::addRow("offset past 10,000") << QByteArray("GET") << QByteArray("/api/stations?offset=10001") << "" << 400;
        QTest::addRow("search too long") << QByteArray("GET") << "/api/stations?search=" + QByteArray(257, 'a') << "" << 400;
        QTest::addRow("list with a wrong token") << QByteArray("GET") << QByteArray("/api/stations") << "wrong" << 401;
        QTest::addRow("list by POST") << QByteArray("POST") << QByteArray("/api/stations") << "" << 405;
        QTest::addRow("unknown station") << QByteArray("GET") << QByteArray("/api/stations/nope") << "" << 404;
        QTest::addRow("unknown station's songs") << QByteArray("GET") << QByteArray("/api/stations/nope/songs") << "" << 404;
        QTest::addRow("unknown route of a station") << QByteArray("GET") << QByteArray("/api/stations/night-drive/other") << "" << 404;
        QTest::addRow("detail with a wrong token") << QByteArray("GET") << QByteArray("/api/stations/night-drive") << "wrong" << 401;
        QTest::addRow("songs ignore a wrong token") << QByteArray("GET") << QByteArray("/api/stations/night-drive/songs") << "wrong" << 200;
        QTest::addRow("detail by DELETE") << QByteArray("DELETE") << QByteArray("/api/stations/night-drive") << "" << 405;
        QTest::addRow("play by GET") << QByteArray("GET") << QByteArray("/api/stations/night-drive/play") << "" << 405;
        QTest::addRow("play with a wrong token") << QByteArray("POST") << QByteArray("/api/stations/night-drive/play") << "wrong" << 401;
        QTest::addRow("like without a token") << QByteArray("POST") << QByteArray("/api/stations/night-drive/like") << "" << 401;
        QTest::addRow("like with a wrong token") << QByteArray("POST") << QByteArray("/api/stations/night-drive/like") << "wrong" << 401;
        QTest::addRow("an encoded slash stays in the slug") << QByteArray("GET") << QByteArray("/api/stations/night-drive%2Flike") << "" << 404;
        QTest::addRow("an encoded slash is no like route") << QByteArray("POST") << QByteArray("/api/stations/night-drive%2Flike") << "ada@tunora.test" << 405;
        QTest::addRow("songs of a slug with an encoded slash") << QByteArray("GET") << QByteArray("/api/stations/night-drive%2Fx/songs") << "" << 404;
        QTest::addRow("a path deeper than a route") << QByteArray("GET") << QByteArray("/api/stations/night-drive/songs/x") << "" << 404;
        QTest::addRow("like of an unknown station") << QByteArray("POST") << QByteArray("/api/stations/nope/like") << "ada@tunora.test" << 404;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, who);
        QFETCH(int, status);
        QCOMPARE(send(method, target, who).status, status);
    }

    void forms_data()
    {
        QTest::addColumn<QByteArray>("slug");
        QTest::addColumn<bool>("detailHasSongs");
        QTest::addColumn<bool>("songsBare");
        QTest::addColumn<int>("songs");
        QTest::addColumn<int>("songCount");
        QTest::addColumn<bool>("hasCover");
        QTest::addColumn<bool>("customCover");

        QTest::addRow("a full station") << QByteArray("kigali-after-dark") << true << false << 4 << 4 << true << false;
        QTest::addRow("no cover") << QByteArray("morning-commute") << true << false << 7 << 7 << false << false;
        QTest::addRow("custom cover, station-only detail") << QByteArray("lake-kivu-chill") << false << false << 10 << 10 << true << true;
        QTest::addRow("bare-array songs") << QByteArray("love-letters") << true << true << 4 << 4 << true << false;
        QTest::addRow("more songs counted than listed") << QByteArray("deep-cuts") << true << false << 7 << 27 << false << false;
        QTest::addRow("no songs") << QByteArray("coming-soon") << true << false << 0 << 0 << false << false;
    }

    void forms()
    {
        QFETCH(QByteArray, slug);
        QFETCH(bool, detailHasSongs);
        QFETCH(bool, songsBare);
        QFETCH(int, songs);
        QFETCH(int, songCount);
        QFETCH(bool, hasCover);
        QFETCH(bool, customCover);

        const Exchange detail = send("GET", "/api/stations/" + slug);
        QCOMPARE(detail.status, 200);
        const QJsonObject station = detail.json.object().value("station").toObject();
        QCOMPARE(station.value("slug").toString(), QString::fromLatin1(slug));
        QCOMPARE(detail.json.object().contains("songs"), detailHasSongs);
        QCOMPARE(station.value("song_count").toInt(), songCount);
        QCOMPARE(station.value("cover_url").isString(), hasCover);
        QCOMPARE(station.value("has_custom_cover").toBool(), customCover);
        QCOMPARE(station.contains("first_song"), songs > 0);

        const Exchange list = send("GET", "/api/stations/" + slug + "/songs");
        QCOMPARE(list.status, 200);
        QCOMPARE(list.json.isArray(), songsBare);
        const QJsonArray rows = songsBare ? list.json.array() : list.json.object().value("songs").toArray();
        QCOMPARE(rows.size(), songs);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].toObject().value("position").toInt(), i + 1);
    }

    void seedEdgeCases()
    {
        const QJsonObject quiet = send("GET", "/api/stations/quiet-hours").json.object().value("station").toObject();
        QVERIFY(quiet.value("description").isNull());
        const QJsonObject study = send("GET", "/api/stations/study-session").json.object().value("station").toObject();
        QVERIFY(study.value("description").toString().trimmed().isEmpty());
        QVERIFY(!study.value("description").toString().isEmpty());
        const QJsonArray songs = send("GET", "/api/stations/road-trip-musanze/songs").json.object().value("songs").toArray();
        QCOMPARE(songs.size(), 7);
        QCOMPARE(songs[1].toObject().value("slug").toString(), QString("static-noise"));
        QVERIFY(songs[1].toObject().value("audio_url").isNull());
    }

    void playsAndLikesAreCounted()
    {
        const auto station = [&](const QString &who = QString()) {
            return send("GET", "/api/stations/sunday-brunch", who).json.object().value("station").toObject();
        };
        const qint64 plays = station().value("play_count").toInteger();
        const qint64 likes = station().value("like_count").toInteger();
        const Exchange play = send("POST", "/api/stations/sunday-brunch/play");
        QCOMPARE(play.status, 200);
        QCOMPARE(play.json.object().value("ok").toBool(), true);
        QCOMPARE(send("POST", "/api/stations/sunday-brunch/play", "ada@tunora.test").status, 200);
        QCOMPARE(station().value("play_count").toInteger(), plays + 2);

        const Exchange liked = send("POST", "/api/stations/sunday-brunch/like", "ada@tunora.test");
        QCOMPARE(liked.status, 200);
        QCOMPARE(liked.json.object().value("is_liked").toBool(), true);
        QCOMPARE(liked.json.object().value("like_count").toInteger(), likes + 1);
        QCOMPARE(station("ada@tunora.test").value("is_liked").toBool(), true);
        QCOMPARE(station().value("is_liked").toBool(), false);
        QCOMPARE(station("listener@tunora.test").value("is_liked").toBool(), false);
        const Exchange unliked = send("POST", "/api/stations/sunday-brunch/like", "ada@tunora.test");
        QCOMPARE(unliked.json.object().value("is_liked").toBool(), false);
        QCOMPARE(unliked.json.object().value("like_count").toInteger(), likes);
    }
};

QTEST_GUILESS_MAIN(TestStationRoutes)
#include "tst_station_routes.moc"

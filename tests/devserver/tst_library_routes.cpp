#include "DevServerExchange.h"
#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

QByteArray seedId(const char *kind, const char *slug)
{
    return DevServerProcess::seedId(QString::fromLatin1(kind), QString::fromLatin1(slug)).toLatin1();
}

// A request body of one member.
QByteArray jsonBody(const char *key, const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QString::fromLatin1(key), value}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The like, save and follow routes of the web API on the devserver: who may call them, what they
// refuse, and that a toggle flips exactly the caller's row.
class TestLibraryRoutes : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    URLSessionHTTPClient m_client;

    Exchange send(const QByteArray &method, const QByteArray &target, const QByteArray &token,
                  std::optional<QByteArray> body = std::nullopt)
    {
        return exchange(m_client, webRequest(m_server, method, target, token, std::move(body)));
    }

    QByteArray tokenFor(const QString &kind)
    {
        if (kind == u"ada")
            return m_server.bearerToken();
        if (kind == u"wrong")
            return "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyX2FkYSJ9.c2lnbmF0dXJl";
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        const QByteArray song = seedId("song", "bus-to-musanze");
        const QByteArray draft = seedId("song", "unreleased-demo");
        const QByteArray artist = seedId("artist", "kaze-umuhire");
        for (const char *route : {"/api/library/likes", "/api/library/saves"}) {
            const QByteArray path(route);
            QTest::addRow("%s without a token", route) << QByteArray("GET") << path + "?songId=" + song << "none" << QByteArray() << 401;
            QTest::addRow("%s with a wrong token", route) << QByteArray("GET") << path + "?songId=" + song << "wrong" << QByteArray() << 401;
            QTest::addRow("%s toggle without a token", route)
                << QByteArray("POST") << path << "none" << QByteArray(jsonBody("songId", QString::fromLatin1(song))) << 401;
            QTest::addRow("%s without an id", route) << QByteArray("GET") << path << "ada" << QByteArray() << 400;
            QTest::addRow("%s with an empty id", route) << QByteArray("GET") << path + "?songId=" << "ada" << QByteArray() << 400;
            QTest::addRow("%s of an unknown song", route) << QByteArray("GET") << path + "?songId=nope" << "ada" << QByteArray() << 404;
            QTest::addRow("%s of a draft", route) << QByteArray("GET") << path + "?songId=" + draft << "ada" << QByteArray() << 404;
            QTest::addRow("%s toggle of a draft", route)
                << QByteArray("POST") << path << "ada" << QByteArray(jsonBody("songId", QString::fromLatin1(draft))) << 404;
            QTest::addRow("%s toggle not JSON", route) << QByteArray("POST") << path << "ada" << QByteArray("songId=1") << 400;
            QTest::addRow("%s toggle of a list", route) << QByteArray("POST") << path << "ada" << QByteArray("[1]") << 400;
            QTest::addRow("%s toggle with an empty id", route) << QByteArray("POST") << path << "ada" << jsonBody("songId", QString()) << 400;
            QTest::addRow("%s toggle with a number", route) << QByteArray("POST") << path << "ada" << jsonBody("songId", 7) << 400;
            QTest::addRow("%s by another method", route) << QByteArray("DELETE") << path + "?songId=" + song << "ada" << QByteArray() << 405;
        }
        const QByteArray follows("/api/library/followed-artists");
        QTest::addRow("follow state without a token") << QByteArray("GET") << follows + "?artistId=" + artist << "none" << QByteArray() << 401;
        QTest::addRow("follow with a wrong token")
            << QByteArray("POST") << follows << "wrong" << QByteArray(jsonBody("artistId", QString::fromLatin1(artist))) << 401;
        QTest::addRow("follow state of an unknown artist") << QByteArray("GET") << follows + "?artistId=nope" << "ada" << QByteArray() << 404;
        QTest::addRow("follow state with an empty id") << QByteArray("GET") << follows + "?artistId=" << "ada" << QByteArray() << 400;
        QTest::addRow("follow of an unknown artist") << QByteArray("POST") << follows << "ada" << jsonBody("artistId", QStringLiteral("nope")) << 404;
        QTest::addRow("follow without an id") << QByteArray("POST") << follows << "ada" << jsonBody("songId", QStringLiteral("x")) << 400;
        QTest::addRow("follow by another method") << QByteArray("PUT") << follows << "ada" << QByteArray("{}") << 405;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, token);
        QFETCH(QByteArray, body);
        QFETCH(int, status);

        const Exchange exchange = send(method, target, tokenFor(token), body.isEmpty() ? std::nullopt : std::optional(body));
        QCOMPARE(exchange.status, status);
        if (status == 401)
            QCOMPARE(exchange.response.header("WWW-Authenticate"), QByteArray("Bearer"));
    }

    // A toggle flips the caller's row and answers the state after; a read sees it; the other
    // user's state stays as it was.
    void togglesFlipTheCallersRow()
    {
        const QByteArray ada = m_server.bearerToken();
        const QByteArray other = m_server.bearerToken(QStringLiteral("listener@tunora.test"));
        QVERIFY(!other.isEmpty());
        const QByteArray song = seedId("song", "bus-to-musanze");
        const QByteArray songBody = jsonBody("songId", QString::fromLatin1(song));
        const auto answer = [](const Exchange &exchange) {
            return QJsonDocument::fromJson(exchange.body).object();
        };

        for (const QByteArray &route : {QByteArray("/api/library/likes"), QByteArray("/api/library/saves")}) {
            const QString flag = route.endsWith("likes") ? QStringLiteral("liked") : QStringLiteral("saved");
            const bool before = answer(send("GET", route + "?songId=" + song, ada)).value(flag).toBool();
            const Exchange flipped = send("POST", route, ada, songBody);
            QCOMPARE(flipped.status, 200);
            QCOMPARE(answer(flipped), (QJsonObject{{flag, !before}}));
            QCOMPARE(answer(send("GET", route + "?songId=" + song, ada)), (QJsonObject{{flag, !before}}));
            QCOMPARE(answer(send("GET", route + "?songId=" + song, other)), (QJsonObject{{flag, false}}));
            QCOMPARE(answer(send("POST", route, ada, songBody)), (QJsonObject{{flag, before}}));
        }

        const QByteArray artist = seedId("artist", "kaze-umuhire");
        const QByteArray artistBody = jsonBody("artistId", QString::fromLatin1(artist));
        const QJsonObject before = answer(send("GET", "/api/library/followed-artists?artistId=" + artist, ada));
        QVERIFY(before.value("followersCount").isDouble());
        const bool following = before.value("following").toBool();
        const qint64 count = before.value("followersCount").toInteger();
        const QJsonObject after = answer(send("POST", "/api/library/followed-artists", other, artistBody));
        QCOMPARE(after, (QJsonObject{{"following", true}, {"followersCount", count + 1}}));
        QCOMPARE(answer(send("GET", "/api/library/followed-artists?artistId=" + artist, ada)),
                 (QJsonObject{{"following", following}, {"followersCount", count + 1}}));
        QCOMPARE(answer(send("POST", "/api/library/followed-artists", other, artistBody)),
                 (QJsonObject{{"following", false}, {"followersCount", count}}));
    }
};

QTEST_GUILESS_MAIN(TestLibraryRoutes)
#include "tst_library_routes.moc"

#include "DevServerProcess.h"
#include "URLSessionHTTPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using tunora::test::DevServerProcess;

namespace {

const QByteArray selectList = "id,title,slug,event_date,event_time,venue,address,image_url,cta_type,cta_url,published";

struct Exchange {
    int status = 0;
    QByteArray body;

    QJsonArray rows() const { return QJsonDocument::fromJson(body).array(); }
    QStringList ids() const
    {
        QStringList list;
        for (const QJsonValue &row : rows())
            list.append(row.toObject().value("id").toString());
        return list;
    }
};

} // namespace

// The events table of the devserver, its seed laid out around a fixed day: 30 past events, one
// today, eight upcoming and a draft that no read returns.
class TestEventsRoutes : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    URLSessionHTTPClient m_client;

    Exchange read(const QByteArray &query, bool withKey = true)
    {
        HttpRequest request = m_server.request("GET", "/rest/v1/events?" + query);
        if (withKey)
            request.headers = {{"apikey", m_server.publishableKey()},
                               {"Authorization", "Bearer " + m_server.publishableKey()}};
        const HttpResult result = QCoro::waitFor(m_client.send(request));
        return {result.response.statusCode, result.body};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.setArguments({"--session-token-lifetime", "3600", "--today", "2025-03-07"});
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void theSeedLiesAroundTheGivenDay()
    {
        const Exchange all = read("select=" + selectList + "&published=eq.true&order=event_date.asc&limit=100");
        QCOMPARE(all.status, 200);
        const QJsonArray rows = all.rows();
        QCOMPARE(rows.size(), 39);
        int past = 0, today = 0, upcoming = 0;
        QString previous;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString day = row.value("event_date").toString().left(10);
            QVERIFY(day >= previous);
            previous = day;
            past += day < u"2025-03-07";
            today += day == u"2025-03-07";
            upcoming += day > u"2025-03-07";
            // Only the selected columns come back.
            QCOMPARE(row.keys().size(), 11);
            QVERIFY(row.value("published").isBool() || row.value("published").isNull());
        }
        QCOMPARE(past, 30);
        QCOMPARE(today, 1);
        QCOMPARE(upcoming, 8);
        QVERIFY(!all.ids().contains("draft-event"));
    }

    void filtersOfTheApp_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("upcoming from today")
            << QByteArray("select=id&published=eq.true&event_date=gte.2025-03-07&order=event_date.asc&limit=3")
            << QStringList{"today-live", "7d0c1f9e-2b8a-4c3d-9e5f-1a2b3c4d5e6f", "0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"};
        QTest::newRow("slug, exactly") << QByteArray("select=id&published=eq.true&slug=eq.Lake-Kivu-Sunrise&limit=1")
                                       << QStringList{"7d0c1f9e-2b8a-4c3d-9e5f-1a2b3c4d5e6f"};
        QTest::newRow("slug in another case") << QByteArray("select=id&published=eq.true&slug=eq.lake-kivu-sunrise")
                                              << QStringList{};
        QTest::newRow("no slug") << QByteArray("select=id&slug=is.null") << QStringList{"0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"};
        QTest::newRow("a draft asked for by slug") << QByteArray("select=id&slug=eq.secret-draft-show") << QStringList{};
        QTest::newRow("a draft asked for as unpublished") << QByteArray("select=id&published=eq.false") << QStringList{};
        QTest::newRow("published left open") << QByteArray("select=id&published=is.null") << QStringList{};
        QTest::newRow("published is true") << QByteArray("select=id&published=is.true&event_date=gte.2025-04-01&order=event_date.asc")
                                           << QStringList{"hills-tour", "last-upcoming"};
    }

    void filtersOfTheApp()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, ids);
        const Exchange exchange = read(query);
        QCOMPARE(exchange.status, 200);
        QCOMPARE(exchange.ids(), ids);
    }

    void rowsKeepTheirTexts()
    {
        const auto one = [this](const QByteArray &id) {
            return read("select=" + selectList + ",end_date,start_time,end_time,venue_map_url&id=eq." + id).rows().first().toObject();
        };
        const QJsonObject today = one("today-live");
        QCOMPARE(today.value("event_date").toString(), QStringLiteral("2025-03-07T19:00:00"));
        QCOMPARE(today.value("event_time").toString(), QStringLiteral(" 8 PM "));
        QVERIFY(today.value("image_url").toString().startsWith(m_server.origin().toString() + "/media/pictures/"));
        const QJsonObject kivu = one("7d0c1f9e-2b8a-4c3d-9e5f-1a2b3c4d5e6f");
        QVERIFY(kivu.value("image_url").toString().startsWith("  https://"));
        QCOMPARE(QJsonDocument::fromJson(kivu.value("cta_url").toString().toUtf8()).object().value("url").toString(),
                 QStringLiteral("https://tickets.example.org/kivu"));
        const QJsonObject tour = one("hills-tour");
        QCOMPARE(tour.value("end_date").toString(), QStringLiteral("2025-04-08"));
        QCOMPARE(tour.value("venue_map_url").toString(), QStringLiteral("https://maps.example.org/?q=kigali-arena"));
        QCOMPARE(one("sold-out-gala").value("cta_type").toString(), QStringLiteral("sold_out"));
        QCOMPARE(one("free-venue").value("cta_url").toString(), QStringLiteral("javascript:alert(document.cookie)"));
        QCOMPARE(one("relative-link").value("cta_url").toString(), QStringLiteral("tickets/42"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<int>("status");

        QTest::newRow("no key") << QByteArray("select=id") << false << 401;
        QTest::newRow("unknown column") << QByteArray("select=id&secret=eq.1") << true << 400;
        QTest::newRow("not a truth value") << QByteArray("select=id&published=eq.yes") << true << 400;
        QByteArray wide = "select=id&id=in.(";
        for (int i = 0; i < 1001; ++i)
            wide += (i ? "," : "") + QByteArray::number(i);
        QTest::newRow("over a thousand terms") << wide + ")" << true << 400;
    }

    void refusals()
    {
        QFETCH(QByteArray, query);
        QFETCH(bool, withKey);
        QFETCH(int, status);
        QCOMPARE(read(query, withKey).status, status);
    }
};

QTEST_GUILESS_MAIN(TestEventsRoutes)
#include "tst_events_routes.moc"

#include "../catalog/CatalogTestSupport.h"
#include "../catalog/RepositoryTestCase.h"
#include "FixtureServer.h"
#include "MusicLibrary.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseEventsRepository.h"

#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

const QString selectList = QStringLiteral("id,title,slug,event_date,event_time,venue,address,image_url,cta_type,cta_url,published");
const QString uuid = QStringLiteral("0B5A1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D");

using Operation = std::function<QCoro::Task<bool>(EventsRepository &)>;
using Queries = QList<DecodedQuery>;

template<typename T>
QCoro::Task<bool> ended(QCoro::Task<T> task)
{
    co_await task;
    co_return true;
}

QByteArray row(const QByteArray &id, const QByteArray &date, const QByteArray &extra = {})
{
    return "{\"id\":\"" + id + "\",\"title\":\"T " + id + "\",\"event_date\":\"" + date + "\"" + extra + "}";
}

QByteArray rows(const QList<QByteArray> &each)
{
    QByteArray body = "[";
    for (qsizetype i = 0; i < each.size(); ++i)
        body += (i ? "," : "") + each.at(i);
    return body + "]";
}

// The full list's half that a request asks for: "past" or "coming".
QString halfOf(const RecordedRequest &request)
{
    for (const auto &[name, value] : decodeQuery(request.query)) {
        if (name == u"event_date")
            return value.startsWith(u"lt.") ? QStringLiteral("past") : QStringLiteral("coming");
    }
    return QString();
}

QStringList ids(const QList<Event> &events)
{
    QStringList list;
    for (const Event &event : events)
        list.append(event.id);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Queries)
Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

// The events table over real HTTP: the exact requests, the row mapping, the upcoming filter, the
// lookup's three steps and what every bad answer becomes.
class EventsRepositoryTest : public RepositoryTestCase {
    Q_OBJECT

private Q_SLOTS:
    void exactRequests_data();
    void exactRequests();
    void rowsBecomeEvents();
    void upcomingKeepsTodayAndCutsToTheLimit();
    void allEventsJoinTheHalvesOldestFirst_data();
    void allEventsJoinTheHalvesOldestFirst();
    void lookUpFallsBackToTheFullList_data();
    void lookUpFallsBackToTheFullList();
    void badAnswers_data();
    void badAnswers();
    void unreachableLookUpStillTriesTheFullList();
    void aStoppedLookUpSendsNoFullListRequest();

private:
    SupabaseEventsRepository repository(const QUrl &base);
};

SupabaseEventsRepository EventsRepositoryTest::repository(const QUrl &base)
{
    return SupabaseEventsRepository(AppConfiguration{.supabaseURL = base, .supabaseKey = "pk-test+/="}, m_client,
                                    [] { return QDateTime(QDate(2025, 3, 7), QTime(23, 30), QTimeZone::utc()); });
}

void EventsRepositoryTest::exactRequests_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Queries>("expected");

    QTest::addRow("upcoming: today's events and later, twice the limit")
        << Operation([](EventsRepository &r) { return ended(r.fetchUpcomingEvents(12)); })
        << Queries{{{"select", selectList}, {"published", "eq.true"}, {"event_date", "gte.2025-03-07"},
                    {"order", "event_date.asc"}, {"limit", "24"}}};
    QTest::addRow("all: the latest past events, then the soonest from today on")
        << Operation([](EventsRepository &r) { return ended(r.fetchAllEvents()); })
        << Queries{{{"select", selectList}, {"published", "eq.true"}, {"event_date", "lt.2025-03-07"},
                    {"order", "event_date.desc"}, {"limit", "100"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "gte.2025-03-07"},
                    {"order", "event_date.asc"}, {"limit", "100"}}};
    QTest::addRow("a trimmed slug, then the full list")
        << Operation([](EventsRepository &r) { return ended(r.fetchEvent("  summer-fest ")); })
        << Queries{{{"select", selectList}, {"published", "eq.true"}, {"slug", "eq.summer-fest"}, {"limit", "1"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "lt.2025-03-07"},
                    {"order", "event_date.desc"}, {"limit", "100"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "gte.2025-03-07"},
                    {"order", "event_date.asc"}, {"limit", "100"}}};
    QTest::addRow("a UUID: slug, id as written, full list")
        << Operation([](EventsRepository &r) { return ended(r.fetchEvent(uuid)); })
        << Queries{{{"select", selectList}, {"published", "eq.true"}, {"slug", "eq." + uuid}, {"limit", "1"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"id", "eq." + uuid}, {"limit", "1"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "lt.2025-03-07"},
                    {"order", "event_date.desc"}, {"limit", "100"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "gte.2025-03-07"},
                    {"order", "event_date.asc"}, {"limit", "100"}}};
    QTest::addRow("a filter in a slug stays a value")
        << Operation([](EventsRepository &r) { return ended(r.fetchEvent("a&published=eq.false")); })
        << Queries{{{"select", selectList}, {"published", "eq.true"}, {"slug", "eq.a&published=eq.false"}, {"limit", "1"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "lt.2025-03-07"},
                    {"order", "event_date.desc"}, {"limit", "100"}},
                   {{"select", selectList}, {"published", "eq.true"}, {"event_date", "gte.2025-03-07"},
                    {"order", "event_date.asc"}, {"limit", "100"}}};
}

void EventsRepositoryTest::exactRequests()
{
    QFETCH(Operation, operation);
    QFETCH(Queries, expected);
    m_server->respond("GET", "/rest/v1/events", FixtureResponse::ok("[]"));
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    run([&] { return operation(events); });

    const QList<RecordedRequest> sent = m_server->requests();
    QCOMPARE(sent.size(), expected.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent.at(i).path, QStringLiteral("/rest/v1/events"));
        QCOMPARE(decodeQuery(sent.at(i).query), expected.at(i));
        QVERIFY(isFullyEncoded(sent.at(i).query));
        QCOMPARE(sent.at(i).header("apikey"), QByteArray("pk-test+/="));
        QCOMPARE(sent.at(i).header("authorization"), QByteArray("Bearer pk-test+/="));
        QCOMPARE(m_client->requests.at(i).timeout, std::chrono::milliseconds(20s));
    }
}

void EventsRepositoryTest::rowsBecomeEvents()
{
    const FixtureResponse coming = FixtureResponse::ok(rows({
            row("e1", "2025-03-07", R"(,"slug":null,"cta_type":null,"published":null,"image_url":" https://img.example/a.jpg ")"),
            row("e2", "2025-03-08", R"(,"slug":"","cta_type":"","image_url":"")"),
            row("e3", "2025-03-09", R"(,"slug":" ","cta_type":"sold_out","published":false,"venue":"Arena","event_time":"7 PM","cta_url":"{\"url\":\"x\"}","extra":1)"),
            row("e4", "2025-03-10", R"(,"image_url":"https://img.example/b.jpg")"),
        }));
    m_server->handle("GET", "/rest/v1/events", [=](const RecordedRequest &request) {
        return halfOf(request) == u"coming" ? coming : FixtureResponse::ok("[]");
    });
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    const auto outcome = run([&] { return events.fetchAllEvents(); });

    QVERIFY2(outcome.value, outcome.describe());
    const QList<Event> &list = *outcome.value;
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(0).slug, QStringLiteral("e1"));
    QCOMPARE(list.at(0).ctaType, QStringLiteral("buy_ticket"));
    QCOMPARE(list.at(0).isPublished, true);
    QCOMPARE(list.at(0).imageUrl, QUrl(QStringLiteral("https://img.example/a.jpg")));
    QCOMPARE(list.at(1).slug, QStringLiteral("e2"));
    QCOMPARE(list.at(1).ctaType, QString(""));
    QCOMPARE(list.at(1).imageUrl, std::nullopt);
    QCOMPARE(list.at(2).slug, QStringLiteral(" "));
    QCOMPARE(list.at(2).isPublished, false);
    QCOMPARE(list.at(2).venue, QStringLiteral("Arena"));
    QCOMPARE(list.at(2).eventTime, QStringLiteral("7 PM"));
    QCOMPARE(list.at(2).ctaUrl, QStringLiteral("{\"url\":\"x\"}"));
    QCOMPARE(list.at(3).imageUrl, QUrl(QStringLiteral("https://img.example/b.jpg")));
    for (const Event &event : list) {
        QVERIFY(!event.endDate && !event.startTime && !event.endTime && !event.venueMapUrl);
        QVERIFY(event.artists.isEmpty());
    }
}

void EventsRepositoryTest::upcomingKeepsTodayAndCutsToTheLimit()
{
    // A server that ignores the day filter still gets no past event through.
    QList<QByteArray> answer{row("old", "2025-03-06T23:59:00"), row("today", "2025-03-07T18:00:00")};
    for (int i = 1; i <= 5; ++i)
        answer.append(row("later" + QByteArray::number(i), "2025-03-1" + QByteArray::number(i)));
    m_server->respond("GET", "/rest/v1/events", FixtureResponse::ok(rows(answer)));
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    const auto outcome = run([&] { return events.fetchUpcomingEvents(3); });

    QVERIFY2(outcome.value, outcome.describe());
    QCOMPARE(ids(*outcome.value), QStringList({"today", "later1", "later2"}));
    QCOMPARE(decodeQuery(m_server->requests().first().query).last(), std::pair(QString("limit"), QString("6")));
}

void EventsRepositoryTest::allEventsJoinTheHalvesOldestFirst_data()
{
    QTest::addColumn<FixtureResponse>("past");
    QTest::addColumn<FixtureResponse>("coming");
    QTest::addColumn<QString>("found"); // ids, or the error's name

    const FixtureResponse pastNewestFirst =
        FixtureResponse::ok(rows({row("p3", "2025-03-06"), row("p2", "2025-02-01"), row("p1", "2024-12-31")}));
    const FixtureResponse coming = FixtureResponse::ok(rows({row("c1", "2025-03-07T18:00:00"), row("c2", "2025-04-01")}));
    const FixtureResponse none = FixtureResponse::ok("[]");
    QTest::addRow("both halves") << pastNewestFirst << coming << "p1 p2 p3 c1 c2";
    QTest::addRow("nothing past") << none << coming << "c1 c2";
    QTest::addRow("nothing coming") << pastNewestFirst << none << "p1 p2 p3";
    QTest::addRow("the coming half fails") << pastNewestFirst << FixtureResponse::withStatus(503) << "server(503)";
    QTest::addRow("the past half is unreadable") << FixtureResponse::ok("{}") << coming << "invalidResponse";
}

void EventsRepositoryTest::allEventsJoinTheHalvesOldestFirst()
{
    QFETCH(FixtureResponse, past);
    QFETCH(FixtureResponse, coming);
    QFETCH(QString, found);
    m_server->handle("GET", "/rest/v1/events", [=](const RecordedRequest &request) {
        return halfOf(request) == u"past" ? past : coming;
    });
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    const auto outcome = run([&] { return events.fetchAllEvents(); });

    QCOMPARE(outcome.value ? ids(*outcome.value).join(u' ') : errorName(outcome.error), found);
}

void EventsRepositoryTest::lookUpFallsBackToTheFullList_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<FixtureResponse>("bySlug");
    QTest::addColumn<FixtureResponse>("byId");
    QTest::addColumn<QString>("found"); // an id, or the error's name
    QTest::addColumn<int>("requests");

    const FixtureResponse none = FixtureResponse::ok("[]");
    QTest::addRow("slug hit") << "summer-fest" << FixtureResponse::ok(rows({row("e1", "2025-03-07", R"(,"slug":"summer-fest")")}))
                              << none << "e1" << 1;
    QTest::addRow("mixed case through the list") << "Summer-Fest" << none << none << "e2" << 3;
    QTest::addRow("slug lookup answers null") << "Summer-Fest" << FixtureResponse::ok("null") << none << "e2" << 3;
    QTest::addRow("failed slug lookup counts as none") << "summer-fest" << FixtureResponse::withStatus(500) << none
                                                       << "e2" << 3;
    QTest::addRow("id hit") << uuid << none << FixtureResponse::ok(rows({row("e9", "2025-03-07")})) << "e9" << 2;
    QTest::addRow("an id matches only as written") << uuid.toLower() << none << none << "notFound" << 4;
    QTest::addRow("no match") << "nothing" << none << none << "notFound" << 3;
}

void EventsRepositoryTest::lookUpFallsBackToTheFullList()
{
    QFETCH(QString, value);
    QFETCH(FixtureResponse, bySlug);
    QFETCH(FixtureResponse, byId);
    QFETCH(QString, found);
    QFETCH(int, requests);
    const FixtureResponse all = FixtureResponse::ok(
        rows({row("e1", "2025-03-07", R"(,"slug":"other")"), row("e2", "2025-03-07", R"(,"slug":"summer-fest")"),
              row(uuid.toUtf8(), "2025-03-09", R"(,"slug":"uuid-event")")}));
    m_server->handle("GET", "/rest/v1/events", [=](const RecordedRequest &request) {
        const DecodedQuery query = decodeQuery(request.query);
        if (query.at(2).first == u"slug")
            return bySlug;
        if (query.at(2).first == u"id")
            return byId;
        return halfOf(request) == u"coming" ? all : FixtureResponse::ok("[]");
    });
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    const auto outcome = run([&] { return events.fetchEvent(value); });

    QCOMPARE(outcome.value ? outcome.value->id : errorName(outcome.error), found);
    QCOMPARE(m_server->requests().size(), requests);
}

void EventsRepositoryTest::badAnswers_data()
{
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addColumn<QString>("message");

    const QString unreadable = QStringLiteral("Tunora returned data the app could not read.");
    QTest::addRow("401") << FixtureResponse::withStatus(401, "[]") << "The catalog request failed (401).";
    QTest::addRow("500") << FixtureResponse::withStatus(500) << "The catalog request failed (500).";
    QTest::addRow("a missing title") << FixtureResponse::ok(R"([{"id":"e1","event_date":"2025-03-07"}])") << unreadable;
    QTest::addRow("a number for id") << FixtureResponse::ok(R"([{"id":1,"title":"T","event_date":"2025-03-07"}])")
                                     << unreadable;
    QTest::addRow("not an array") << FixtureResponse::ok(R"({"id":"e1"})") << unreadable;
    QTest::addRow("empty 200") << FixtureResponse::ok("") << unreadable;
    QTest::addRow("null for a list") << FixtureResponse::ok("null") << unreadable;
    QTest::addRow("a stall") << FixtureResponse::stall() << "The request timed out. Try again.";
}

void EventsRepositoryTest::badAnswers()
{
    QFETCH(FixtureResponse, answer);
    QFETCH(QString, message);
    m_server->respond("GET", "/rest/v1/events", answer);
    // Only a silent server needs the short limit; an answer slowed by a busy machine must not meet it.
    if (answer.stalls())
        m_client->shortenedTimeout = 1500ms;
    SupabaseEventsRepository events = repository(m_server->baseUrl());

    for (const Operation &operation :
         {Operation([](EventsRepository &r) { return ended(r.fetchUpcomingEvents(12)); }),
          Operation([](EventsRepository &r) { return ended(r.fetchAllEvents()); }),
          Operation([](EventsRepository &r) { return ended(r.fetchEvent("summer-fest")); })}) {
        const auto outcome = run([&] { return operation(events); });
        QVERIFY(!outcome.value);
        QCOMPARE(MusicLibrary::userFacingMessage(outcome.error), message);
    }
}

void EventsRepositoryTest::unreachableLookUpStillTriesTheFullList()
{
    const QUrl closed = m_server->baseUrl();
    m_server.reset(); // nothing listens on the port any more
    SupabaseEventsRepository events = repository(closed);

    const auto outcome = run([&] { return events.fetchEvent("summer-fest"); });

    QCOMPARE(errorName(outcome.error), QStringLiteral("CannotConnect"));
    QCOMPARE(m_client->requests.size(), 2);
    QVERIFY(m_client->requests.last().url.query().contains(QStringLiteral("limit=100")));
}

void EventsRepositoryTest::aStoppedLookUpSendsNoFullListRequest()
{
    m_server->respond("GET", "/rest/v1/events", FixtureResponse::ok("[]"));
    m_server->holdAnswers();
    SupabaseEventsRepository events = repository(m_server->baseUrl());
    std::stop_source stop;
    auto task = capture(events.fetchEvent("summer-fest", stop.get_token()));
    QTRY_COMPARE(m_server->heldAnswerCount(), 1);

    stop.request_stop();
    const auto outcome = QCoro::waitFor(std::move(task));

    QCOMPARE(errorName(outcome.error), QStringLiteral("Cancelled"));
    m_server->releaseAnswers();
    QCOMPARE(m_client->requests.size(), 1);
}

QTEST_GUILESS_MAIN(EventsRepositoryTest)
#include "tst_eventsrepository.moc"

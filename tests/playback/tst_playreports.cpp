/*
 * Runs the playback reporters against a fixture server and checks the HTTP requests that arrive: a
 * play count on the analytics route and, when a token is at hand, detailed events on the playback
 * route. A test scripts the answers, points a reporter at the server's address, calls it and
 * compares the recorded requests. The telemetry calls are not awaited, so tests poll with
 * QTRY_COMPARE until the expected number is in, then pause before asserting that no more followed.
 * Server and reporter are created afresh for each test and data row, so no request counts carry
 * over.
 */
#include "AnalyticsService.h"
#include "FixtureServer.h"
#include "PlaybackQueueEntry.h"
#include "ScriptedAuthSession.h"
#include "SignedOutAuthSession.h"
#include "WorkerPlaybackTelemetry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

// Lets QList<double> serve as a column type in the checkpoint table.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// The scripted answers and the request filters share these paths, so both change together.
const QString playbackRoute = QStringLiteral("/api/personalization/playback");
const QString analyticsRoute = QStringLiteral("/api/analytics/play");
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Each call makes a new random entry id around the same song-1. Tests that follow one session
// through several calls build the entry once and pass it along.
PlaybackQueueEntry entry(std::optional<QString> recommendationID = std::nullopt, const QString &source = "catalog")
{
    return PlaybackQueueEntry{
        .id = QUuid::createUuid(),
        .song = Song{.id = "song-1", .slug = "umutima", .title = "Umutima"},
        .recommendationID = std::move(recommendationID),
        .source = source,
    };
}

// A body that is not a JSON object gives an empty object, so a broken report shows up as a
// mismatch of members.
QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The web API on a fixture server, answering every report with 200.
struct WebApi {
    WebApi()
    {
        server.respond("POST", playbackRoute, FixtureResponse::ok());
        server.respond("POST", analyticsRoute, FixtureResponse::ok());
    }

    // Returns a fresh list per call, so QTRY_COMPARE sees new arrivals each time it evaluates the
    // expression again.
    QList<RecordedRequest> playbackEvents() const { return server.requestsTo("POST", playbackRoute); }
    QList<RecordedRequest> plays() const { return server.requestsTo("POST", analyticsRoute); }
    // Lets anything that would still go out arrive before the test counts.
    void settle() const { QTest::qWait(100); }

    FixtureServer server;
};

} // namespace

class TestPlayReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedOutStartCountsThePlayOnly()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), std::make_shared<SignedOutAuthSession>());

        telemetry.playbackStarted(entry(), QUuid::createUuid());

        // Waiting for the play before settling leaves time for a second request that trails behind
        // it. The total then covers both routes, so a stray playback event fails the test as well.
        QTRY_COMPARE(api.plays().size(), 1);
        api.settle();
        QCOMPARE(api.server.requests().size(), 1);
        const RecordedRequest play = api.plays().first();
        QVERIFY(!play.hasHeader("Authorization"));
        QCOMPARE(play.header("Content-Type"), QByteArray("application/json"));
        // The whole object is compared, so an extra member fails too. The play names "app" as its
        // source, not the "catalog" of the queue entry.
        QCOMPARE(bodyOf(play), (QJsonObject{{"songId", "song-1"}, {"eventType", "play"}, {"source", "app"}}));
    }

    void signedInStartReportsPlayAndDetailView()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn("tok-9"));
        const QUuid session = QUuid::createUuid();

        telemetry.playbackStarted(entry(), session);

        // The two requests may land in either order, so the wait is for their total and the route
        // tells them apart.
        QTRY_COMPARE(api.server.requests().size(), 2);
        QCOMPARE(api.plays().size(), 1);
        QCOMPARE(api.plays().first().header("Authorization"), QByteArray("Bearer tok-9"));
        const RecordedRequest event = api.playbackEvents().first();
        QCOMPARE(event.header("Authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(event.header("Content-Type"), QByteArray("application/json"));
        QJsonObject body = bodyOf(event);
        // take removes the random id from the body, which leaves only predictable members for the
        // comparison as a whole.
        const QString eventId = body.take("eventId").toString();
        // The id must be in upper case and without braces. QUuid::toString writes lower case, so
        // an id sent straight from it would not match.
        QVERIFY2(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                     .match(eventId)
                     .hasMatch(),
                 qPrintable(eventId));
        // A start has played nothing yet: every time is 0 and the played range runs from 0 to 0.
        // An unexpected member such as recommendationId would break the equality.
        QCOMPARE(body, (QJsonObject{
                           {"eventType", "detail_view"},
                           {"songId", "song-1"},
                           {"sessionId", session.toString(QUuid::WithoutBraces).toUpper()},
                           {"position", 0},
                           {"duration", 0},
                           {"portion", 0},
                           {"timeSpent", 0},
                           // One range: Clang takes a braced QJsonArray holding only another for a copy of it.
                           {"playedRanges", QJsonArray{QJsonValue(QJsonArray{0, 0})}},
                           {"source", "catalog"},
                       }));
    }

    void checkpointsGoOutEveryTenSecondsAndOnSeekBack_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<QList<double>>("positions");
        QTest::addColumn<QList<double>>("reported");

        // Counted from the start at 0, the first report is due at 10 and the next at 20; 19.9 is
        // 9.9 s on and 29 only 9 s on, so both stay silent.
        QTest::addRow("below 10 s nothing, then 10 and 20")
            << true << QList<double>{1, 5, 9.99, 10, 15, 19.9, 20, 29} << QList<double>{10, 20};
        // 30 reports, 5 lies behind it and reports at once, and the count goes on from 5: 12 is 7
        // s on, 15 reports, 24.9 is 9.9 s on, 25 reports.
        QTest::addRow("a seek back reports at once, then 10 s after it")
            << true << QList<double>{30, 5, 12, 15, 24.9, 25} << QList<double>{30, 5, 15, 25};
        // NaN neither reports nor disturbs the count: 10 still reports after the first one, and 12
        // is only 2 s past 10.
        QTest::addRow("a position that is not a number is ignored")
            << true << QList<double>{NaN, 10, NaN, 12} << QList<double>{10};
        // Without a start the count also runs from 0, so 3 and 9 are silent, 10 reports and 11
        // comes 1 s later.
        QTest::addRow("a session never started: from 10 s on")
            << false << QList<double>{3, 9, 10, 11} << QList<double>{10};
        // -1 lies behind the initial 0 and so reports like a seek back, but is sent as 0. The 2
        // after it is too close to report.
        QTest::addRow("a session never started: a negative position")
            << false << QList<double>{-1, 2} << QList<double>{0};
    }

    void checkpointsGoOutEveryTenSecondsAndOnSeekBack()
    {
        QFETCH(bool, started);
        QFETCH(QList<double>, positions);
        QFETCH(QList<double>, reported);
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());
        const QUuid session = QUuid::createUuid();
        const PlaybackQueueEntry played = entry();
        if (started) {
            // The start sends a detail_view event of its own, which the checkpoint filter below
            // leaves out.
            telemetry.playbackStarted(played, session);
            QTRY_COMPARE(api.playbackEvents().size(), 1);
        }

        // The positions follow each other without a pause, so the 10 s are playback position and
        // not time on the clock.
        for (const double position : positions)
            telemetry.playbackCheckpoint(played, session, position, 200);

        // Each event travels on its own, so they may arrive in any order.
        const auto checkpoints = [&] {
            QList<double> sent;
            for (const RecordedRequest &event : api.playbackEvents()) {
                const QJsonObject body = bodyOf(event);
                if (body.value("eventType").toString() == u"playback_checkpoint" && !body.contains("terminalReason"))
                    sent << body.value("position").toDouble();
            }
            std::sort(sent.begin(), sent.end());
            return sent;
        };
        // Both lists are compared in sorted form: {30, 5, 15, 25} becomes {5, 15, 25, 30}. This
        // checks which positions were sent, not their order.
        std::sort(reported.begin(), reported.end());
        // The wait ends once enough checkpoints are in; the pause after it gives a surplus one
        // time to show before the values are compared.
        QTRY_COMPARE(checkpoints().size(), reported.size());
        api.settle();
        QCOMPARE(checkpoints(), reported);
    }

    void endReportsItsReason_data()
    {
        QTest::addColumn<PlaybackTerminalReason>("reason");
        QTest::addColumn<QString>("eventType");
        QTest::addColumn<QString>("reasonText");

        // completed and next have event types of their own. The other four reasons share "skip",
        // so only terminalReason tells them apart.
        QTest::addRow("completed") << PlaybackTerminalReason::completed << "complete" << "completed";
        QTest::addRow("skipped") << PlaybackTerminalReason::skipped << "skip" << "skipped";
        QTest::addRow("next") << PlaybackTerminalReason::next << "next" << "next";
        QTest::addRow("replaced") << PlaybackTerminalReason::replaced << "skip" << "replaced";
        QTest::addRow("stopped") << PlaybackTerminalReason::stopped << "skip" << "stopped";
        QTest::addRow("backgrounded") << PlaybackTerminalReason::backgrounded << "skip" << "backgrounded";
    }

    void endReportsItsReason()
    {
        QFETCH(PlaybackTerminalReason, reason);
        QFETCH(QString, eventType);
        QFETCH(QString, reasonText);
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());

        // No start or checkpoint comes first: an end is reported even for a session the telemetry
        // has not met before.
        telemetry.playbackEnded(entry(), QUuid::createUuid(), 42, 200, reason);

        QTRY_COMPARE(api.playbackEvents().size(), 1);
        const QJsonObject body = bodyOf(api.playbackEvents().first());
        QCOMPARE(body.value("eventType").toString(), eventType);
        QCOMPARE(body.value("terminalReason").toString(), reasonText);
        QCOMPARE(body.value("position").toDouble(), 42.0);
        QCOMPARE(body.value("duration").toDouble(), 200.0);
        // 42 / 200 = 0.21.
        QCOMPARE(body.value("portion").toDouble(), 0.21);
    }

    void eventTimesAreMadeSafe_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("sentPosition");
        QTest::addColumn<double>("sentDuration");
        QTest::addColumn<double>("portion");

        // portion is position over duration, here 50 / 200 = 0.25, kept between 0 and 1.
        QTest::addRow("halfway") << 50.0 << 200.0 << 50.0 << 200.0 << 0.25;
        // With no duration there is nothing to divide by, and the portion is 0 instead of
        // infinity.
        QTest::addRow("duration 0") << 50.0 << 0.0 << 50.0 << 0.0 << 0.0;
        // Only the portion is capped: 250 / 200 would be 1.25 and becomes 1, while the position
        // still goes out as 250.
        QTest::addRow("beyond the duration") << 250.0 << 200.0 << 250.0 << 200.0 << 1.0;
        QTest::addRow("negative position") << -3.0 << 200.0 << 0.0 << 200.0 << 0.0;
        // Each time is corrected by itself: the duration becomes 0, the position stays 20.
        QTest::addRow("negative duration") << 20.0 << -1.0 << 20.0 << 0.0 << 0.0;
        QTest::addRow("duration not a number") << 20.0 << NaN << 20.0 << 0.0 << 0.0;
        QTest::addRow("position not a number") << NaN << 200.0 << 0.0 << 200.0 << 0.0;
        // Numeric comparison cannot tell -0.0 from 0.0, so this row depends on the search for
        // ":-0" in the raw body.
        QTest::addRow("minus zero") << -0.0 << 200.0 << 0.0 << 200.0 << 0.0;
    }

    void eventTimesAreMadeSafe()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(double, sentPosition);
        QFETCH(double, sentDuration);
        QFETCH(double, portion);
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());

        telemetry.playbackEnded(entry(), QUuid::createUuid(), position, duration, PlaybackTerminalReason::stopped);

        QTRY_COMPARE(api.playbackEvents().size(), 1);
        const RecordedRequest event = api.playbackEvents().first();
        QVERIFY2(!event.body.contains(":-0") && !event.body.contains("null"), event.body);
        const QJsonObject body = bodyOf(event);
        QCOMPARE(body.value("position").toDouble(), sentPosition);
        // timeSpent and the end of the single played range carry the same corrected position.
        QCOMPARE(body.value("timeSpent").toDouble(), sentPosition);
        QCOMPARE(body.value("playedRanges").toArray(), (QJsonArray{QJsonValue(QJsonArray{0, sentPosition})}));
        QCOMPARE(body.value("duration").toDouble(), sentDuration);
        QCOMPARE(body.value("portion").toDouble(), portion);
    }

    // JSON has no infinity: such an event goes out without a body rather than with a broken one.
    void anInfiniteTimeSendsNoBody()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());

        // Infinity is not turned into 0 as NaN is. The request still arrives and is counted; only
        // its body is missing.
        telemetry.playbackEnded(entry(), QUuid::createUuid(), infinity, 200, PlaybackTerminalReason::completed);

        QTRY_COMPARE(api.playbackEvents().size(), 1);
        QVERIFY(api.playbackEvents().first().body.isEmpty());
    }

    void recommendationIdGoesAlongWhenThereIsOne()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());

        telemetry.playbackEnded(entry("rec-5", "mix"), QUuid::createUuid(), 1, 2, PlaybackTerminalReason::next);
        // Waiting here fixes the order of arrival, so index 0 below is the event with the
        // recommendation.
        QTRY_COMPARE(api.playbackEvents().size(), 1);
        telemetry.playbackEnded(entry(), QUuid::createUuid(), 1, 2, PlaybackTerminalReason::next);
        QTRY_COMPARE(api.playbackEvents().size(), 2);

        const QJsonObject withId = bodyOf(api.playbackEvents().at(0));
        QCOMPARE(withId.value("recommendationId").toString(), QString("rec-5"));
        QCOMPARE(withId.value("source").toString(), QString("mix"));
        // Without an id the member is absent altogether, not null.
        QVERIFY(!bodyOf(api.playbackEvents().at(1)).contains("recommendationId"));
    }

    void eventsOfOneSessionShareItsIdButNotTheirs()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());
        const QUuid session = QUuid::createUuid();
        const PlaybackQueueEntry played = entry();

        telemetry.playbackStarted(played, session);
        // 12 is more than 10 s past the start, so this reports. The end at 13 reports although
        // only 1 s has passed, which makes three events.
        telemetry.playbackCheckpoint(played, session, 12, 200);
        telemetry.playbackEnded(played, session, 13, 200, PlaybackTerminalReason::completed);

        QTRY_COMPARE(api.playbackEvents().size(), 3);
        QSet<QString> eventIds;
        for (const RecordedRequest &event : api.playbackEvents()) {
            const QJsonObject body = bodyOf(event);
            QCOMPARE(body.value("sessionId").toString(), session.toString(QUuid::WithoutBraces).toUpper());
            eventIds.insert(body.value("eventId").toString());
        }
        // A repeated event id would collapse in the set and leave fewer than 3.
        QCOMPARE(eventIds.size(), 3);
    }

    // After the end, the session is forgotten: a late checkpoint counts from 0 again.
    void endedSessionStartsOverForLateCheckpoints()
    {
        WebApi api;
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), ScriptedAuthSession::signedIn());
        const QUuid session = QUuid::createUuid();
        const PlaybackQueueEntry played = entry();
        // 50 is far enough from 0 to report without a start; together with the end that makes two
        // events.
        telemetry.playbackCheckpoint(played, session, 50, 200);
        telemetry.playbackEnded(played, session, 55, 200, PlaybackTerminalReason::stopped);
        QTRY_COMPARE(api.playbackEvents().size(), 2);

        // If 50 or 55 were still remembered, 9 would count as a seek back and report at once.
        // Silence here and a report at 10 show that the count is back at 0.
        telemetry.playbackCheckpoint(played, session, 9, 200);
        api.settle();
        QCOMPARE(api.playbackEvents().size(), 2);
        telemetry.playbackCheckpoint(played, session, 10, 200);
        QTRY_COMPARE(api.playbackEvents().size(), 3);
    }

    void aFailingSessionSendsThePlayUnsignedAndNoEvent()
    {
        WebApi api;
        auto auth = ScriptedAuthSession::failing();
        WorkerPlaybackTelemetry telemetry(api.server.baseUrl(), auth);

        telemetry.playbackStarted(entry(), QUuid::createUuid());
        telemetry.playbackEnded(entry(), QUuid::createUuid(), 20, 200, PlaybackTerminalReason::completed);

        // The play count does without a token when none can be had, whereas playback events are
        // dropped.
        QTRY_COMPARE(api.plays().size(), 1);
        api.settle();
        QVERIFY(!api.plays().first().hasHeader("Authorization"));
        QCOMPARE(api.playbackEvents().size(), 0);
        // One token request for each report: the play count and the detail view of the start, and
        // the end event.
        QCOMPARE(auth->tokenRequests, 3);
    }

    void theViewCountGoesOutWithAToken()
    {
        WebApi api;
        // The base address ends in a slash here, and the target checked below must not contain a
        // doubled one.
        AnalyticsService analytics(api.server.url("/"), ScriptedAuthSession::signedIn("tok-3"));

        // trackPlay is awaited to its end, so the request has arrived and needs no polling.
        QCoro::waitFor(analytics.trackPlay("song-7", "view", "app"));

        QCOMPARE(api.plays().size(), 1);
        const RecordedRequest view = api.plays().first();
        QCOMPARE(view.target, QByteArray("/api/analytics/play"));
        QCOMPARE(view.header("Authorization"), QByteArray("Bearer tok-3"));
        QCOMPARE(bodyOf(view), (QJsonObject{{"songId", "song-7"}, {"eventType", "view"}, {"source", "app"}}));
    }

    // A failing web API changes nothing for the caller: no error, no retry.
    void failuresAreDroppedWithoutRetry()
    {
        FixtureServer server;
        server.respond("POST", playbackRoute, FixtureResponse::withStatus(500));
        server.respond("POST", analyticsRoute, FixtureResponse::withStatus(503));
        WorkerPlaybackTelemetry telemetry(server.baseUrl(), ScriptedAuthSession::signedIn());
        AnalyticsService analytics(server.baseUrl(), ScriptedAuthSession::signedIn());

        telemetry.playbackStarted(entry(), QUuid::createUuid());
        // An exception caused by the 503 would surface from this wait and fail the test.
        QCoro::waitFor(analytics.trackPlay("song-1", "view", "app"));

        // Two requests come from the start and one from trackPlay. The count must still be 3 after
        // the pause, as a retry would raise it.
        QTRY_COMPARE(server.requests().size(), 3);
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 3);
    }

    // Events still on the wire when the telemetry goes are abandoned, not left to run into it.
    void eventsInFlightEndWithTheTelemetry()
    {
        FixtureServer server;
        server.respond("POST", playbackRoute, FixtureResponse::stall());
        server.respond("POST", analyticsRoute, FixtureResponse::stall());
        // Held by pointer so that the test can destroy the telemetry while its requests are still
        // open.
        auto telemetry = std::make_unique<WorkerPlaybackTelemetry>(server.baseUrl(), ScriptedAuthSession::signedIn());

        telemetry->playbackStarted(entry(), QUuid::createUuid());
        // Both requests must be on the server before the reset. Otherwise the 0 connections at the
        // end could mean that none was ever opened.
        QTRY_COMPARE(server.requests().size(), 2);
        QCOMPARE(server.openConnectionCount(), 2);
        telemetry.reset();

        // Sockets close through the event loop, so the count is polled and not read once.
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }
};

// Runs on a QCoreApplication: an event loop for the network without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPlayReports)
#include "tst_playreports.moc"

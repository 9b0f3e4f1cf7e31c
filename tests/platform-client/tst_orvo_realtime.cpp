#include "FixtureServer.h"
#include "ManualClock.h"
#include "OrvoBackendError.h"
#include "OrvoOutcome.h"
#include "OrvoRealtime.h"
#include "TestCertificateAuthority.h"
#include "Wakeup.h"
#include "WebSocketFixtureServer.h"

#include <QCoroSignal>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tunora::OrvoQueryItems)

namespace {

OrvoProject projectAt(const QUrl &url)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ORVO_PROJECT_API_URL"), url.toString());
    OrvoProject project = OrvoProject::resolve(environment, {});
    // The realtime address keeps whatever scheme the project gives, so a test may hand one in
    // that the configuration would not accept.
    project.projectAPIURL = url;
    return project;
}

// A port nothing listens on.
quint16 refusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

struct TokenCounter {
    int calls = 0;
    OrvoRealtime::TokenProvider provider()
    {
        return [this]() -> QCoro::Task<QString> {
            ++calls;
            co_return QStringLiteral("tok-%1").arg(calls);
        };
    }
};

// The wait the client will draw for cap `cap` from `random`, as the clock sees it.
std::chrono::milliseconds expectedDelay(double cap, SeededRandomSource &random)
{
    constexpr quint64 scale = quint64(1) << 53;
    return std::chrono::milliseconds(qint64(cap * double(random.bounded(scale + 1)) / double(scale) * 1000.0));
}

QString streamError(const std::shared_ptr<OrvoRealtimeStream> &stream)
{
    if (!stream->error())
        return QStringLiteral("none");
    try {
        std::rethrow_exception(stream->error());
    } catch (const TransportError &error) {
        return transportText(error.kind());
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    }
}

} // namespace

class TestOrvoRealtime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A closed client's run ends on its next turn of the event loop: let it, so none outlives
    // its test.
    void cleanup() { QCoreApplication::processEvents(); }

    void webSocketURL_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("path");
        QTest::addColumn<OrvoQueryItems>("query");
        QTest::addColumn<QString>("url");

        QTest::addRow("https with paths") << "https://h.example.com/base/" << "/live/" << OrvoQueryItems() << "wss://h.example.com/base/live";
        QTest::addRow("http") << "http://h.example.com" << "live" << OrvoQueryItems() << "ws://h.example.com/live";
        QTest::addRow("other scheme") << "ftp://h.example.com" << "live" << OrvoQueryItems() << "wss://h.example.com/live";
        QTest::addRow("WSS kept as written") << "WSS://h.example.com" << "" << OrvoQueryItems() << "wss://h.example.com/";
        QTest::addRow("both empty") << "https://h.example.com" << "///" << OrvoQueryItems() << "wss://h.example.com/";
        QTest::addRow("own query survives") << "https://h.example.com/a?x=1" << "b" << OrvoQueryItems() << "wss://h.example.com/a/b?x=1";
        QTest::addRow("items replace the query") << "https://h.example.com/a?x=1" << "b"
                                                 << OrvoQueryItems{{"channel", "room one"}} << "wss://h.example.com/a/b?channel=room%20one";
        QTest::addRow("port kept") << "https://127.0.0.1:8443/orvo" << "realtime" << OrvoQueryItems() << "wss://127.0.0.1:8443/orvo/realtime";
    }

    void webSocketURL()
    {
        QFETCH(QString, project);
        QFETCH(QString, path);
        QFETCH(OrvoQueryItems, query);
        QTEST(OrvoRealtime::webSocketURL(QUrl(project), path, query).toString(QUrl::FullyEncoded), "url");
    }

    void givesUpAfterNineAttempts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");

        QTest::addRow("refused port") << "refused" << transportText(TransportError::Kind::CannotConnect);
        QTest::addRow("handshake answered 401") << "401" << transportText(TransportError::Kind::CannotConnect);
        QTest::addRow("plain ws is never opened") << "ws" << OrvoBackendError::invalidResponse().userFacingText();
        QTest::addRow("opened then closed before a frame") << "close" << transportText(TransportError::Kind::ConnectionLost);
    }

    // A client that never gets a frame: attempts at once and after waits capped 0.5 ... 16, 30,
    // 30; the ninth failure sets failed, ends the stream with its error, and a new stream follows.
    void givesUpAfterNineAttempts()
    {
        QFETCH(QString, address);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer refusing(FixtureServer::Transport::Tls);
        refusing.respond("GET", "/live", FixtureResponse::withStatus(401, R"({"message":"no"})"));
        WebSocketFixtureServer closing(WebSocketFixtureServer::Behaviour::AcceptThenClose);
        QUrl project;
        if (address == "refused")
            project = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(refusedPort()));
        else if (address == "401")
            project = refusing.baseUrl();
        else if (address == "ws")
            project = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(refusedPort()));
        else
            project = closing.baseUrl();

        ManualClock clock;
        SeededRandomSource random(7);
        SeededRandomSource replay(7);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(project), clock, random);
        const auto stream = client.messages();
        client.start();
        const QList<double> caps{0.5, 1, 2, 4, 8, 16, 30, 30};
        for (qsizetype i = 0; i < caps.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 1, 60'000);
            QCOMPARE(OrvoRealtime::backoffCap(int(i)), caps[i]);
            QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(caps[i], replay)});
            QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
            clock.advance(clock.pendingDelays().front());
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), OrvoRealtime::State::failed, 60'000);
        QCOMPARE(tokens.calls, 9);
        QVERIFY(stream->isEnded());
        QTEST(streamError(stream), "error");
        QVERIFY(client.messages() != stream);
        QCOMPARE(outcomeOf(client.send("late")), OrvoBackendError::invalidResponse().userFacingText());
        QCOMPARE(clock.sleeperCount(), 0);
        // Starting again has a fresh budget.
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 1, 60'000);
        QCOMPARE(tokens.calls, 10);
        client.close();
        QCOMPARE(client.state(), OrvoRealtime::State::closed);
    }

    // After a frame the client never gives up, and each drop's first wait is capped at 0.5 s.
    void retriesWithoutEndOnceAFrameArrived()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::SendFramesThenClose);
        server.setBehaviour(WebSocketFixtureServer::Behaviour::SendFramesThenClose, 1);
        ManualClock clock;
        SeededRandomSource random(3);
        SeededRandomSource replay(3);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(server.baseUrl()), clock, random);
        const auto stream = client.messages();
        client.start();
        for (int i = 0; i < 11; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 1, 60'000);
            QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(0.5, replay)});
            clock.advance(clock.pendingDelays().front());
        }
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 1, 60'000);
        QCOMPARE(tokens.calls, 12);
        QCOMPARE(stream->bufferedCount(), 12);
        QCOMPARE(stream->takeMessage(), OrvoRealtimeMessage::string("frame 1"));
        QVERIFY(!stream->isEnded());
        // The token rides in the header only.
        const QNetworkRequest handshake = server.handshakes().last();
        QCOMPARE(handshake.rawHeader("Authorization"), QByteArray("Bearer tok-12"));
        QVERIFY(!handshake.url().toString().contains("tok"));
        client.close();
        QVERIFY(stream->isEnded());
        QCOMPARE(streamError(stream), QStringLiteral("none"));
        QCOMPARE(stream->bufferedCount(), 11);
    }

    // While the handshake is under way sends queue (at most 64, oldest dropped) and go out in
    // order once it completes; nothing is lost to a socket that is not open yet.
    void queuedSendsGoOutInOrderOnOpen()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Echo);
        ManualClock clock;
        SeededRandomSource random(1);
        TokenCounter tokens;
        Wakeup tokenGate;
        bool gateOpen = false;
        OrvoRealtime client("live", {}, [&]() -> QCoro::Task<QString> {
            if (!gateOpen)
                co_await qCoro(&tokenGate, &Wakeup::fired);
            co_return QStringLiteral("t");
        }, projectAt(server.baseUrl()), clock, random);
        QCOMPARE(outcomeOf(client.send("before start")), OrvoBackendError::invalidResponse().userFacingText());
        client.start();
        for (int i = 1; i <= 65; ++i)
            QCOMPARE(outcomeOf(client.send(QStringLiteral("m%1").arg(i))), QStringLiteral("ok"));
        QCOMPARE(client.pendingSendCount(), 64);
        gateOpen = true;
        tokenGate.fire();
        QCOMPARE(outcomeOf(client.send(OrvoRealtimeMessage::data("\x01\x02"))), QStringLiteral("ok"));
        // The bytes were queued too (the handshake was under way), pushing out "m2".
        QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), 64, 60'000);
        QCOMPARE(server.received().first(), QStringLiteral("m3"));
        QCOMPARE(server.received().at(62), QStringLiteral("m65"));
        QCOMPARE(server.received().last(), QStringLiteral("bytes:0102"));
        QCOMPARE(client.state(), OrvoRealtime::State::connected);
        QCOMPARE(client.pendingSendCount(), 0);
        // On the open socket a send goes at once; the echoes come back in order.
        QCOMPARE(outcomeOf(client.send("now")), QStringLiteral("ok"));
        const auto stream = client.messages();
        QTRY_COMPARE_WITH_TIMEOUT(stream->bufferedCount(), 65, 60'000);
        QCOMPARE(stream->takeMessage(), OrvoRealtimeMessage::string("m3"));
        QCOMPARE(tokens.calls, 0);
    }

    // Closing drops the queue, ends the stream after its messages, and a token that arrives
    // afterwards opens nothing; start() then does nothing.
    void closeDuringTheTokenWait()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Echo);
        ManualClock clock;
        SeededRandomSource random(1);
        Wakeup tokenGate;
        OrvoRealtime client("live", {}, [&]() -> QCoro::Task<QString> {
            co_await qCoro(&tokenGate, &Wakeup::fired);
            co_return QStringLiteral("t");
        }, projectAt(server.baseUrl()), clock, random);
        client.start();
        QCOMPARE(outcomeOf(client.send("queued")), QStringLiteral("ok"));
        client.close();
        QCOMPARE(client.pendingSendCount(), 0);
        QVERIFY(client.messages()->isEnded());
        tokenGate.fire();
        // The provider's awaiter resumes from the event loop.
        QCoreApplication::processEvents();
        client.start();
        QCOMPARE(outcomeOf(client.send("after")), OrvoBackendError::invalidResponse().userFacingText());
        // The provider's answer came in after close(): no socket was made for it.
        QVERIFY(client.findChildren<QWebSocket *>().isEmpty());
        QCOMPARE(server.handshakes().size(), 0);
        QCOMPARE(client.state(), OrvoRealtime::State::closed);
        QCOMPARE(clock.sleeperCount(), 0);
    }

    // A message over 1 MiB closes the socket as a dropped connection; it is never delivered.
    void oversizedMessageDropsTheConnection()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Hold);
        ManualClock clock;
        SeededRandomSource random(1);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(server.baseUrl()), clock, random);
        const auto stream = client.messages();
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), OrvoRealtime::State::connected, 60'000);
        server.sendTextToAll("small");
        server.sendTextToAll(QString(2 * 1024 * 1024, QLatin1Char('x')));
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 1, 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
        QCOMPARE(stream->bufferedCount(), 1);
        QCOMPARE(stream->takeMessage(), OrvoRealtimeMessage::string("small"));
    }

    void destroyingTheClientClosesItsSocket()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Hold);
        ManualClock clock;
        SeededRandomSource random(1);
        TokenCounter tokens;
        auto client = std::make_unique<OrvoRealtime>("live", OrvoQueryItems(), tokens.provider(),
                                                     projectAt(server.baseUrl()), clock, random);
        const auto stream = client->messages();
        client->start();
        QTRY_COMPARE_WITH_TIMEOUT(server.openSocketCount(), 1, 60'000);
        client.reset();
        QVERIFY(stream->isEnded());
        QTRY_COMPARE_WITH_TIMEOUT(server.openSocketCount(), 0, 60'000);
        QCOMPARE(clock.sleeperCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOrvoRealtime)
#include "tst_orvo_realtime.moc"

#include "FixtureServer.h"
#include "ManualClock.h"
#include "OrvoBackendError.h"
#include "OrvoOutcome.h"
#include "OrvoRealtime.h"
#include "TestCertificateAuthority.h"
#include "Wakeup.h"
#include "WebSocketFixtureServer.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <coroutine>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tunora::OrvoQueryItems)
Q_DECLARE_METATYPE(tunora::test::WebSocketFixtureServer::Drop)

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

// The client waits to reconnect: one sleeper on the clock, shorter than an attempt's opening
// limit (which is a sleeper too while a socket opens).
bool waitingToReconnect(const ManualClock &clock)
{
    const std::vector<std::chrono::milliseconds> delays = clock.pendingDelays();
    return delays.size() == 1 && delays.front() < OrvoRealtime::openingLimit;
}

// An attempt is opening its socket: only its opening limit runs on the clock.
bool opening(const ManualClock &clock)
{
    return clock.pendingDelays() == std::vector<std::chrono::milliseconds>{OrvoRealtime::openingLimit};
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

// A web socket server written by hand, for what a QWebSocketServer will not do: once it has
// answered a handshake it sends `afterAnswer` and then nothing more, whatever it reads: no pong,
// no close. It records the opcodes of the frames the client sends and the code of its close.
class RawAnsweringServer final : public QObject {
public:
    explicit RawAnsweringServer(QByteArray afterAnswer) : m_afterAnswer(std::move(afterAnswer))
    {
        m_server.setSslConfiguration(TestCertificateAuthority::trusted().serverConfiguration());
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    // One binary frame that announces `length` bytes, with only its first kilobyte.
    static QByteArray announcing(quint64 length)
    {
        QByteArray frame;
        frame += char(0x82);
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((length >> shift) & 0xff);
        return frame + QByteArray(1024, 'x');
    }

    // One unmasked text frame.
    static QByteArray text(const QByteArray &payload) { return char(0x81) + QByteArray(1, char(payload.size())) + payload; }

    QUrl baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QList<int> &opcodes() const { return m_opcodes; }
    // Keeps the answer to the next handshake until release().
    void holdAnswer() { m_holding = true; }
    bool holdsAnswer() const { return !m_heldAnswer.isEmpty(); }
    void release()
    {
        m_holding = false;
        if (m_heldSocket)
            m_heldSocket->write(std::exchange(m_heldAnswer, {}));
    }
    std::optional<quint16> closeCode() const { return m_closeCode; }

private:
    void read(QTcpSocket *socket)
    {
        m_input += socket->readAll();
        if (!m_answered) {
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray key;
            for (const QByteArray &line : m_input.left(end).split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            m_input.remove(0, end + 4);
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
            const QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n" + m_afterAnswer;
            if (m_holding) {
                m_heldSocket = socket;
                m_heldAnswer = answer;
            } else {
                socket->write(answer);
            }
            m_answered = true;
        }
        // A client's frames are masked; the ones read here are all short.
        while (m_input.size() >= 6) {
            const int length = quint8(m_input[1]) & 0x7f;
            if (length > 125 || m_input.size() < 6 + length)
                return;
            const int opcode = quint8(m_input[0]) & 0x0f;
            m_opcodes.append(opcode);
            const auto byte = [&](int i) { return quint8(m_input[6 + i] ^ m_input[2 + i % 4]); };
            if (opcode == 0x8 && length >= 2)
                m_closeCode = quint16(byte(0) << 8 | byte(1));
            m_input.remove(0, 6 + length);
        }
    }

    QByteArray m_afterAnswer;
    bool m_holding = false;
    QPointer<QTcpSocket> m_heldSocket;
    QByteArray m_heldAnswer;
    QSslServer m_server;
    QByteArray m_input;
    bool m_answered = false;
    QList<int> m_opcodes;
    std::optional<quint16> m_closeCode;
};

// A clock whose sleeps end when the test ends them: at once, the sleeper running on before
// end() returns, without a turn of the event loop (where a manual clock lets everything settle).
// A stopped sleep ends on the next turn, as with the other clocks.
class HeldClock final : public Clock {
public:
    std::chrono::milliseconds now() const override { return {}; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        if (stop.stop_requested())
            throw Cancelled{};
        auto sleeper = std::make_shared<Sleeper>();
        sleeper->duration = duration;
        m_sleepers.push_back(sleeper);
        {
            std::stop_callback wakeOnStop(stop, [sleeper] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [sleeper] { sleeper->wake(); }, Qt::QueuedConnection);
            });
            co_await Awaiter{sleeper};
        }
        std::erase(m_sleepers, sleeper);
        if (stop.stop_requested())
            throw Cancelled{};
    }
    std::vector<std::chrono::milliseconds> pendingDelays() const
    {
        std::vector<std::chrono::milliseconds> delays;
        for (const auto &sleeper : m_sleepers)
            delays.push_back(sleeper->duration);
        std::sort(delays.begin(), delays.end());
        return delays;
    }
    // Ends the first sleep of `duration`.
    void end(std::chrono::milliseconds duration)
    {
        const auto found = std::find_if(m_sleepers.begin(), m_sleepers.end(), [&](const auto &s) { return s->duration == duration; });
        if (found != m_sleepers.end())
            (*found)->wake();
    }

private:
    struct Sleeper {
        std::chrono::milliseconds duration{};
        std::coroutine_handle<> waiting;
        bool woken = false;
        void wake()
        {
            if (std::exchange(woken, true))
                return;
            if (waiting)
                std::exchange(waiting, {}).resume();
        }
    };
    struct Awaiter {
        std::shared_ptr<Sleeper> sleeper;
        bool await_ready() const { return sleeper->woken; }
        void await_suspend(std::coroutine_handle<> handle) { sleeper->waiting = handle; }
        void await_resume() const {}
    };
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
};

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
        // Takes the connection and never answers the handshake: each attempt ends at its limit.
        QTest::addRow("silent server") << "silent" << transportText(TransportError::Kind::TimedOut);
    }

    // A client that never gets a frame: attempts at once and after waits capped 0.5 ... 16, 30,
    // 30; the ninth failure sets failed, ends the stream with its error, and a new stream follows.
    void givesUpAfterNineAttempts()
    {
        QFETCH(QString, address);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer refusing(FixtureServer::Transport::Tls);
        refusing.respond("GET", "/live", FixtureResponse::withStatus(401, R"({"message":"no"})"));
        FixtureServer silent(FixtureServer::Transport::Tls);
        silent.respond("GET", "/live", FixtureResponse::stall());
        WebSocketFixtureServer closing(WebSocketFixtureServer::Behaviour::AcceptThenClose);
        QUrl project;
        if (address == "refused")
            project = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(refusedPort()));
        else if (address == "401")
            project = refusing.baseUrl();
        else if (address == "ws")
            project = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(refusedPort()));
        else if (address == "silent")
            project = silent.baseUrl();
        else
            project = closing.baseUrl();

        ManualClock clock;
        SeededRandomSource random(7);
        SeededRandomSource replay(7);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(project), clock, random);
        const auto stream = client.messages();
        client.start();
        // A silent server's attempt ends only when its opening limit runs out.
        const auto endSilentAttempt = [&] {
            if (address != "silent")
                return;
            QTRY_VERIFY_WITH_TIMEOUT(opening(clock) && silent.requests().size() == tokens.calls, 60'000);
            clock.advance(OrvoRealtime::openingLimit);
        };
        const QList<double> caps{0.5, 1, 2, 4, 8, 16, 30, 30};
        for (qsizetype i = 0; i < caps.size(); ++i) {
            endSilentAttempt();
            QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
            QCOMPARE(OrvoRealtime::backoffCap(int(i)), caps[i]);
            QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(caps[i], replay)});
            QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
            clock.advance(clock.pendingDelays().front());
        }
        endSilentAttempt();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), OrvoRealtime::State::failed, 60'000);
        QCOMPARE(tokens.calls, 9);
        QVERIFY(stream->isEnded());
        QTEST(streamError(stream), "error");
        QVERIFY(client.messages() != stream);
        QCOMPARE(outcomeOf(client.send("late")), OrvoBackendError::invalidResponse().userFacingText());
        // The last attempt's opening limit was stopped with it; it leaves on the next turn.
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
        // Starting again has a fresh budget.
        client.start();
        endSilentAttempt();
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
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
            QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
            QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(0.5, replay)});
            clock.advance(clock.pendingDelays().front());
        }
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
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
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
        QCOMPARE(stream->bufferedCount(), 1);
        QCOMPARE(stream->takeMessage(), OrvoRealtimeMessage::string("small"));
    }

    // A frame header over the limit closes the socket with 1009 as it arrives: the client never
    // waits for (or holds) the frame's body, which here never comes.
    void oversizedFrameIsRefusedAtItsHeader()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        RawAnsweringServer server(RawAnsweringServer::announcing(quint64(512) * 1024 * 1024));
        ManualClock clock;
        SeededRandomSource random(1);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(server.baseUrl()), clock, random);
        const auto stream = client.messages();
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(server.closeCode().has_value(), 60'000);
        QCOMPARE(*server.closeCode(), quint16(QWebSocketProtocol::CloseCodeTooMuchData));
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
        QCOMPARE(stream->bufferedCount(), 0);
    }

    // A message over the limit is refused by the sender itself: not sent, not queued.
    void oversizedSendIsRefused()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Echo);
        ManualClock clock;
        SeededRandomSource random(1);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(server.baseUrl()), clock, random);
        client.start();
        const QString overText(OrvoRealtime::maximumMessageBytes + 1, QLatin1Char('x'));
        // Counted as UTF-8: half as many two-byte characters are over too.
        const QString overWide(OrvoRealtime::maximumMessageBytes / 2 + 1, QChar(0xe9));
        const QByteArray overBytes(OrvoRealtime::maximumMessageBytes + 1, 'x');
        const QString refused = transportText(TransportError::Kind::Other);
        QCOMPARE(outcomeOf(client.send(overText)), refused);
        QCOMPARE(client.pendingSendCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), OrvoRealtime::State::connected, 60'000);
        QCOMPARE(outcomeOf(client.send(overWide)), refused);
        QCOMPARE(outcomeOf(client.send(OrvoRealtimeMessage::data(overBytes))), refused);
        const QString atLimit(OrvoRealtime::maximumMessageBytes, QLatin1Char('y'));
        QCOMPARE(outcomeOf(client.send(atLimit)), QStringLiteral("ok"));
        QCOMPARE(outcomeOf(client.send("after")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), 2, 60'000);
        QCOMPARE(server.received().last(), QStringLiteral("after"));
        QCOMPARE(client.state(), OrvoRealtime::State::connected);
    }

    // A server that takes the connection and never answers the handshake: the attempt ends at the
    // opening limit on the clock, not before; what was queued waits for the next attempt.
    void silentServerEndsTheAttemptAtItsLimit()
    {
        using namespace std::chrono_literals;
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        FixtureServer silent(FixtureServer::Transport::Tls);
        silent.respond("GET", "/live", FixtureResponse::stall());
        ManualClock clock;
        SeededRandomSource random(5);
        SeededRandomSource replay(5);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(silent.baseUrl()), clock, random);
        client.start();
        QCOMPARE(outcomeOf(client.send("queued")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(opening(clock) && silent.requests().size() == 1, 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::connecting);
        clock.advance(OrvoRealtime::openingLimit - 1ms);
        QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{1ms});
        QCOMPARE(client.state(), OrvoRealtime::State::connecting);
        clock.advance(1ms);
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
        QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(0.5, replay)});
        QCOMPARE(client.pendingSendCount(), 1);
        // The retry rule takes over: the next attempt asks again.
        clock.advance(clock.pendingDelays().front());
        QTRY_VERIFY_WITH_TIMEOUT(opening(clock) && silent.requests().size() == 2, 60'000);
        QCOMPARE(tokens.calls, 2);
        client.close();
        QTRY_COMPARE(clock.sleeperCount(), 0);
    }

    // The opening limit runs out at the very moment the socket opens (held there: the limit ends
    // as the socket reports its open state, before it says connected, with no turn of the event
    // loop between). The attempt stays ended: the client never reads connected on that socket, and
    // what was queued waits for the next attempt instead of going into a socket being dropped.
    void theOpeningLimitEndsAnAttemptWhoseSocketOpensAtThatMoment()
    {
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        RawAnsweringServer server(RawAnsweringServer::text("welcome"));
        server.holdAnswer();
        HeldClock clock;
        SeededRandomSource random(5);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(server.baseUrl()), clock, random);
        QList<OrvoRealtime::State> states;
        connect(&client, &OrvoRealtime::stateChanged, this, [&states](OrvoRealtime::State state) { states.append(state); });
        client.start();
        QCOMPARE(outcomeOf(client.send("queued")), QStringLiteral("ok"));
        const std::vector<std::chrono::milliseconds> openingOnly{OrvoRealtime::openingLimit};
        QTRY_VERIFY_WITH_TIMEOUT(clock.pendingDelays() == openingOnly && server.holdsAnswer(), 60'000);
        auto *socket = client.findChild<QWebSocket *>();
        QVERIFY(socket);
        bool limitRanOut = false;
        connect(socket, &QWebSocket::stateChanged, this, [&](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::ConnectedState && !limitRanOut) {
                limitRanOut = true;
                clock.end(OrvoRealtime::openingLimit);
            }
        });
        server.release();
        // Then it waits to reconnect: one sleep, shorter than an opening limit.
        QTRY_VERIFY_WITH_TIMEOUT(limitRanOut && clock.pendingDelays().size() == 1
                                     && clock.pendingDelays().front() < OrvoRealtime::openingLimit,
                                 60'000);
        QCOMPARE(states, QList<OrvoRealtime::State>({OrvoRealtime::State::connecting, OrvoRealtime::State::reconnecting}));
        QCOMPARE(client.pendingSendCount(), 1);
        QVERIFY(!server.opcodes().contains(0x1));
        client.close();
        QTRY_VERIFY_WITH_TIMEOUT(clock.pendingDelays().empty(), 60'000);
    }

    void anOpenSocketIsPinged_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addRow("the server answers") << true;
        QTest::addRow("the server went silent") << false;
    }

    // A peer that vanished without closing sends nothing the client could read: an open socket is
    // pinged at its interval on the clock, and one that has not answered by the next ping is
    // dropped and reconnected, so that it never reads connected (and takes sends) for ever.
    void anOpenSocketIsPinged()
    {
        QFETCH(bool, answers);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer answering(WebSocketFixtureServer::Behaviour::Hold);
        RawAnsweringServer silent(RawAnsweringServer::text("welcome"));
        ManualClock clock;
        SeededRandomSource random(4);
        SeededRandomSource replay(4);
        TokenCounter tokens;
        OrvoRealtime client("live", {}, tokens.provider(), projectAt(answers ? answering.baseUrl() : silent.baseUrl()),
                            clock, random);
        const auto stream = client.messages();
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), OrvoRealtime::State::connected, 60'000);
        if (!answers)
            QTRY_COMPARE_WITH_TIMEOUT(stream->bufferedCount(), 1, 60'000);
        QSignalSpy pongs(client.findChild<QWebSocket *>(), &QWebSocket::pong);
        const std::vector<std::chrono::milliseconds> nextPing{OrvoRealtime::pingInterval};
        // The opening's limit, stopped as the socket opened, ends on a later turn: then the next
        // ping is the only sleep left.
        QTRY_COMPARE_WITH_TIMEOUT(clock.pendingDelays(), nextPing, 60'000);
        clock.advance(OrvoRealtime::pingInterval);
        if (answers) {
            QTRY_COMPARE_WITH_TIMEOUT(pongs.count(), 1, 60'000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(silent.opcodes(), QList<int>{0x9}, 60'000);
        }
        QCOMPARE(clock.pendingDelays(), nextPing);
        clock.advance(OrvoRealtime::pingInterval - 1ms);
        // The clock wakes a due sleeper inside advance(): one still waiting 1 ms is the proof that
        // no ping (nor a drop for the unanswered one) went out early. A drop would change the
        // state only a turn later, so the state alone could not show it.
        QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{1ms});
        QCOMPARE(client.state(), OrvoRealtime::State::connected);
        // And the socket is still open: a frame sent now reaches the server.
        QCOMPARE(outcomeOf(client.send("before the deadline")), QStringLiteral("ok"));
        if (answers) {
            QTRY_COMPARE_WITH_TIMEOUT(answering.received(), QStringList{"before the deadline"}, 60'000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(silent.opcodes(), (QList<int>{0x9, 0x1}), 60'000);
        }
        QCOMPARE(client.state(), OrvoRealtime::State::connected);
        clock.advance(1ms);
        if (answers) {
            // Answered: the next ping goes out and the socket stays.
            QTRY_COMPARE_WITH_TIMEOUT(pongs.count(), 2, 60'000);
            QCOMPARE(client.state(), OrvoRealtime::State::connected);
            QCOMPARE(tokens.calls, 1);
            QCOMPARE(outcomeOf(client.send("still here")), QStringLiteral("ok"));
            QTRY_COMPARE_WITH_TIMEOUT(answering.received(), (QStringList{"before the deadline", "still here"}), 60'000);
            client.close();
            QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
            return;
        }
        // Dropped as a connection that received a frame: the first wait's cap is 0.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
        QCOMPARE(client.state(), OrvoRealtime::State::reconnecting);
        QCOMPARE(clock.pendingDelays(), std::vector<std::chrono::milliseconds>{expectedDelay(0.5, replay)});
        QTRY_COMPARE_WITH_TIMEOUT(silent.closeCode(), std::optional<quint16>(QWebSocketProtocol::CloseCodeGoingAway), 60'000);
        // A send now waits for the next socket instead of going into the one that is gone.
        QCOMPARE(outcomeOf(client.send("later")), QStringLiteral("ok"));
        QCOMPARE(client.pendingSendCount(), 1);
        clock.advance(clock.pendingDelays().front());
        QTRY_COMPARE_WITH_TIMEOUT(tokens.calls, 2, 60'000);
        QCOMPARE(stream->takeMessage(), OrvoRealtimeMessage::string("welcome"));
        client.close();
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
    }

    void dropAtEveryMomentOfTheOpening_data()
    {
        QTest::addColumn<WebSocketFixtureServer::Drop>("moment");
        QTest::addRow("before the answer") << WebSocketFixtureServer::Drop::BeforeAnswer;
        QTest::addRow("inside the answer") << WebSocketFixtureServer::Drop::InsideAnswer;
        QTest::addRow("with the answer") << WebSocketFixtureServer::Drop::WithAnswer;
        QTest::addRow("closing with the answer") << WebSocketFixtureServer::Drop::ClosingWithAnswer;
    }

    // Clients dropped together reconnect together, and the server drops them again while their
    // handshakes run: each attempt fails, none reads connected on a socket that is gone, and once
    // the server serves again the next broadcast reaches every client.
    void dropAtEveryMomentOfTheOpening()
    {
        QFETCH(WebSocketFixtureServer::Drop, moment);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Hold);
        ManualClock clock;
        SeededRandomSource random(9);
        TokenCounter tokens;
        constexpr int count = 8;
        std::vector<std::unique_ptr<OrvoRealtime>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<OrvoRealtime>("live", OrvoQueryItems(), tokens.provider(),
                                                             projectAt(server.baseUrl()), clock, random));
            clients.back()->start();
        }
        const auto all = [&](OrvoRealtime::State state) {
            return std::all_of(clients.begin(), clients.end(), [state](const auto &client) { return client->state() == state; });
        };
        // Every client waits to reconnect: no attempt (with its opening limit) under way.
        const auto allWaiting = [&] {
            const auto delays = clock.pendingDelays();
            return all(OrvoRealtime::State::reconnecting) && delays.size() == count
                   && std::all_of(delays.begin(), delays.end(), [](auto delay) { return delay < OrvoRealtime::openingLimit; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(all(OrvoRealtime::State::connected) && server.openSocketCount() == count, 60'000);
        server.closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(allWaiting(), 60'000);

        // Every attempt from now on is dropped at that moment; each client tries at least once.
        server.dropNext(std::numeric_limits<int>::max(), moment);
        const int dropsBefore = server.drops();
        clock.advance(500ms);
        QTRY_VERIFY_WITH_TIMEOUT(allWaiting() && server.drops() - dropsBefore >= count, 60'000);
        QCOMPARE(server.openSocketCount(), 0);

        server.dropNext(0, moment);
        clock.advance(std::chrono::milliseconds(qint64(OrvoRealtime::maxBackoff * 1000)));
        QTRY_VERIFY_WITH_TIMEOUT(all(OrvoRealtime::State::connected) && server.openSocketCount() == count, 60'000);
        server.sendTextToAll("broadcast");
        for (const auto &client : clients) {
            const auto stream = client->messages();
            QStringList texts;
            const auto drained = [&] {
                while (stream->hasMessage())
                    texts.append(stream->takeMessage().text);
                return texts.contains("broadcast");
            };
            QTRY_VERIFY_WITH_TIMEOUT(drained(), 60'000);
            // A frame that came with a dropped answer was received: it stays delivered.
            if (moment == WebSocketFixtureServer::Drop::ClosingWithAnswer)
                texts.removeAll("welcome");
            QCOMPARE(texts, QStringList{"broadcast"});
        }
    }

    void destroyingTheClientClosesItsSocket_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addRow("while its token is awaited") << "token";
        QTest::addRow("while its socket opens") << "opening";
        QTest::addRow("while connected") << "connected";
        QTest::addRow("while waiting to reconnect") << "waiting";
    }

    // Whatever it was doing, a destroyed client ends its stream, closes its socket and leaves
    // nothing running on the clock: a sleeper left behind would never end on a manual clock.
    void destroyingTheClientClosesItsSocket()
    {
        QFETCH(QString, moment);
        const auto trust = TestCertificateAuthority::trusted().trustThroughEnvironment();
        WebSocketFixtureServer server(WebSocketFixtureServer::Behaviour::Hold);
        FixtureServer silent(FixtureServer::Transport::Tls);
        silent.respond("GET", "/live", FixtureResponse::stall());
        ManualClock clock;
        SeededRandomSource random(1);
        Wakeup tokenGate;
        bool tokenHandedOut = false;
        const auto provider = [&]() -> QCoro::Task<QString> {
            if (moment == "token")
                co_await qCoro(&tokenGate, &Wakeup::fired);
            tokenHandedOut = true;
            co_return QStringLiteral("t");
        };
        auto client = std::make_unique<OrvoRealtime>("live", OrvoQueryItems(), provider,
                                                     projectAt(moment == "opening" ? silent.baseUrl() : server.baseUrl()),
                                                     clock, random);
        const auto stream = client->messages();
        client->start();
        if (moment == "opening") {
            QTRY_VERIFY_WITH_TIMEOUT(opening(clock) && silent.requests().size() == 1, 60'000);
        } else if (moment != "token") {
            QTRY_VERIFY_WITH_TIMEOUT(client->state() == OrvoRealtime::State::connected && server.openSocketCount() == 1, 60'000);
            if (moment == "waiting") {
                server.closeAll();
                QTRY_VERIFY_WITH_TIMEOUT(waitingToReconnect(clock), 60'000);
            }
        }
        client.reset();
        QVERIFY(stream->isEnded());
        // The token that comes after the client went opens nothing, and its task ends.
        tokenGate.fire();
        QTRY_VERIFY_WITH_TIMEOUT(tokenHandedOut, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(server.openSocketCount(), 0, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(clock.sleeperCount(), 0, 60'000);
        QCOMPARE(server.handshakes().size(), moment == "token" || moment == "opening" ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestOrvoRealtime)
#include "tst_orvo_realtime.moc"

#include "DevServerProcess.h"
#include "ManualClock.h"
#include "OrvoData.h"
#include "OrvoSession.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

// The platform's access tokens live two minutes, so that the session refreshes one a minute.
constexpr int tokenLifetimeSeconds = 120;

// The device's transport, writing down what it sends as "<awake second> s: <what>", a refresh as
// "refresh" and a read of the notes as "notes".
class RecordingTransport final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override
    {
        const QString path = request.url.path();
        const QString what = path.endsWith(u"/auth/refresh") ? QStringLiteral("refresh")
                           : path.endsWith(u"/notes")        ? QStringLiteral("notes")
                                                             : path;
        sent.append(QStringLiteral("%1 s: %2").arg(awakeSecond).arg(what));
        // Gone out, but held on the way: the machine may sleep before it arrives.
        if (holdingNext && what == u"notes") {
            holdingNext = false;
            ++held;
            co_await qCoro(&m_release, &Wakeup::fired);
        }
        const auto transport = m_transport;
        co_return co_await transport->send(std::move(request), std::move(stop));
    }

    void releaseHeld() { m_release.fire(); }

    int awakeSecond = 0;
    QStringList sent;
    bool holdingNext = false;
    int held = 0;

private:
    std::shared_ptr<HTTPClient> m_transport = std::make_shared<URLSessionHTTPClient>();
    Wakeup m_release;
};

// A device signed in to the platform. Its time since boot stands still until the test moves it;
// its wall clock goes with it, off by as much as the user set it.
struct Device {
    std::shared_ptr<RecordingTransport> http = std::make_shared<RecordingTransport>();
    std::shared_ptr<OrvoMemorySessionStore> store = std::make_shared<OrvoMemorySessionStore>();
    ManualClock sinceBoot;
    const qint64 wallClockStart = QDateTime::currentMSecsSinceEpoch();
    qint64 wallClockSetMs = 0;
    OrvoProject project;
    std::shared_ptr<OrvoSession> session;

    explicit Device(OrvoProject platform) : project(std::move(platform))
    {
        launch();
        test::waitFor(session->signIn(QStringLiteral("listener@tunora.test"), QString::fromLatin1(DevServerProcess::demoPassword)));
    }

    // Starts the app (again): the session as the store kept it.
    void launch()
    {
        session = test::waitFor(OrvoSession::create(OrvoAuth(OrvoURLSession{http}, project), store,
                                                    [this] { return wallClockStart + sinceBoot.now().count() + wallClockSetMs; },
                                                    &sinceBoot));
    }

    // The user's notes, read with the session's token.
    QCoro::Task<QByteArray> readNotes() const
    {
        const OrvoData data(OrvoURLSession{http}, project);
        return session->authorized<QByteArray>([data](QString token) { return data.select(QStringLiteral("notes"), {}, std::move(token)); });
    }
};

QString outcomeOf(QCoro::Task<QByteArray> task)
{
    try {
        test::waitFor(std::move(task));
        return QStringLiteral("ok");
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    }
}

// At most two refreshes in any minute of what `sent` lists.
bool atMostTwoRefreshesAMinute(const QStringList &sent)
{
    QList<int> seconds;
    for (const QString &line : sent) {
        if (line.endsWith(u": refresh"))
            seconds.append(line.section(u' ', 0, 0).toInt());
    }
    for (qsizetype first = 0; first + 2 < seconds.size(); ++first) {
        if (seconds.at(first + 2) - seconds.at(first) < 60)
            return false;
    }
    return true;
}

} // namespace

// The platform client's session on a device whose clock the user sets back or ahead, or that
// sleeps, against the devserver, which judges a token's age on its own clock: every call works.
class TestOrvoSessionClocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server.setArguments({QStringLiteral("--orvo-token-lifetime"), QString::number(tokenLifetimeSeconds)});
        QVERIFY2(m_server.startTrusted(), qPrintable(m_server.errorString()));
    }

    // Signed in at 0 s; at 5 s the clock is set or the machine sleeps (and the app may be started
    // again); a read of the notes every 30 s of awake time for six minutes. The token is
    // refreshed a minute into its life, on the clock that runs on in sleep; a token the platform
    // refuses although it looked good (a restored one, whose age only the wall clock told, or one
    // that died in a sleep while its call was on the way) is refreshed then.
    void everyCallWorksWhateverTheClockDoes_data()
    {
        QTest::addColumn<int>("wallClockSetSeconds");
        QTest::addColumn<int>("sleepSeconds");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<bool>("callOnItsWay");
        // Awake seconds of the refreshes, and of the calls the platform refused before one.
        QTest::addColumn<QList<int>>("refreshes");
        QTest::addColumn<QList<int>>("refused");

        const QList<int> aMinuteIn{60, 120, 180, 240, 300, 360};
        QTest::addRow("set back 2 min") << -120 << 0 << false << false << aMinuteIn << QList<int>{};
        QTest::addRow("set back 3 h") << -3 * 3600 << 0 << false << false << aMinuteIn << QList<int>{};
        QTest::addRow("set ahead 2 min") << 120 << 0 << false << false << aMinuteIn << QList<int>{};
        QTest::addRow("set ahead 3 h") << 3 * 3600 << 0 << false << false << aMinuteIn << QList<int>{};
        // The token died in the sleep: refreshed at the first call after it.
        QTest::addRow("an hour's sleep") << 0 << 3600 << false << false << QList<int>{30, 90, 150, 210, 270, 330}
                                         << QList<int>{};
        QTest::addRow("an hour's sleep with a call on its way")
            << 0 << 3600 << false << true << QList<int>{5, 90, 150, 210, 270, 330} << QList<int>{5};
        // The stored expiry, on the wall clock, says three more hours: the platform says no at 120 s.
        QTest::addRow("set back 3 h, started again")
            << -3 * 3600 << 0 << true << false << QList<int>{120, 180, 240, 300, 360} << QList<int>{120};
        QTest::addRow("set ahead 3 h, started again")
            << 3 * 3600 << 0 << true << false << QList<int>{30, 90, 150, 210, 270, 330} << QList<int>{};
    }

    void everyCallWorksWhateverTheClockDoes()
    {
        QFETCH(int, wallClockSetSeconds);
        QFETCH(int, sleepSeconds);
        QFETCH(bool, restarted);
        QFETCH(bool, callOnItsWay);
        QFETCH(QList<int>, refreshes);
        QFETCH(QList<int>, refused);
        Device device(m_server.orvoProject());
        device.http->sent.clear();

        QStringList expected;
        const auto expect = [&](int second) {
            const QString at = QStringLiteral("%1 s: ").arg(second);
            if (refused.contains(second))
                expected.append(at + QStringLiteral("notes"));
            if (refreshes.contains(second))
                expected.append(at + QStringLiteral("refresh"));
            expected.append(at + QStringLiteral("notes"));
        };
        const auto passTime = [&](std::chrono::seconds awake) {
            QVERIFY(m_server.advanceClock(awake));
            device.sinceBoot.advance(awake);
            device.http->awakeSecond += int(awake.count());
        };

        QStringList outcomes;
        expect(0);
        outcomes.append(outcomeOf(device.readNotes()));
        passTime(5s);
        device.wallClockSetMs = qint64(wallClockSetSeconds) * 1000;
        if (restarted)
            device.launch();
        if (sleepSeconds > 0) {
            std::optional<QCoro::Task<QByteArray>> onItsWay;
            if (callOnItsWay) {
                expect(5);
                device.http->holdingNext = true;
                onItsWay = device.readNotes();
                QTRY_COMPARE(device.http->held, 1);
            }
            // However the test ends, no call is left held.
            const auto release = qScopeGuard([&device] { device.http->releaseHeld(); });
            // Asleep: the machine's awake time stands still, its time since boot and every
            // other clock go on.
            QVERIFY(m_server.advanceClock(std::chrono::seconds(sleepSeconds)));
            device.sinceBoot.advance(std::chrono::seconds(sleepSeconds));
            device.http->releaseHeld();
            if (onItsWay)
                outcomes.append(outcomeOf(std::move(*onItsWay)));
        }
        passTime(25s);
        for (int second = 30; second <= 360; second += 30) {
            expect(second);
            outcomes.append(outcomeOf(device.readNotes()));
            passTime(30s);
        }

        QCOMPARE(outcomes, QStringList(outcomes.size(), QStringLiteral("ok")));
        QCOMPARE(device.http->sent, expected);
        QVERIFY(atMostTwoRefreshesAMinute(device.http->sent));
        QVERIFY(device.session->isSignedIn());
    }

private:
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestOrvoSessionClocks)
#include "tst_orvo_session_clocks.moc"

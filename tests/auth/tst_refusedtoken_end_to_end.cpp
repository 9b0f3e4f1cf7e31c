#include "AnalyticsService.h"
#include "ApiStationsRepository.h"
#include "CatalogError.h"
#include "ClerkAuthSession.h"
#include "ClerkClient.h"
#include "ClientStore.h"
#include "DevServerProcess.h"
#include "FixtureServer.h"
#include "LibraryController.h"
#include "ManualClock.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseNewsRepository.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "Wakeup.h"
#include "WebLibraryRepository.h"
#include "WebProfileRepository.h"

#include <QCoroSignal>

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <tuple>

using namespace tunora;
using namespace tunora::test;
using namespace std::chrono_literals;

namespace {

const QString station = QStringLiteral("kigali-after-dark");

// The app's transport, writing down what it sends: "<method> <path>", the sign-in service's token
// renewals as "renewal", and requests without a bearer token marked "as guest".
class RecordingTransport final : public HTTPClient {
public:
    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override
    {
        const QString path = request.url.path();
        QString line = path.endsWith(u"/tokens") ? QStringLiteral("renewal")
                                                 : QString::fromLatin1(request.method) + u' ' + path;
        if (!path.startsWith(u"/v1/client") && !request.header("Authorization").startsWith("Bearer "))
            line += QStringLiteral(" as guest");
        sent.append(line);
        // Gone out, but held on the way: the machine may sleep before it arrives.
        if (m_holdNext && *m_holdNext == line) {
            m_holdNext.reset();
            ++held;
            co_await qCoro(&m_release, &Wakeup::fired);
        }
        // A sign-in service that takes the renewal and never answers: a real server holding it.
        if (line == u"renewal" && silentRenewals) {
            QUrl silent = silentRenewals->baseUrl();
            silent.setPath(path);
            request.url = silent;
        }
        const auto transport = m_transport;
        HttpResult result = co_await transport->send(std::move(request), std::move(stop));
        answered.append(line);
        co_return result;
    }

    // What went out after the sign-in, and what came back (the sign-in service's other calls left out).
    QStringList sentSinceMark() const { return withoutSignInCalls(sent.mid(m_mark)); }
    QStringList answeredSinceMark() const { return withoutSignInCalls(answered.mid(m_answeredMark)); }
    void mark()
    {
        m_mark = sent.size();
        m_answeredMark = answered.size();
    }
    int renewals() const { return int(sent.mid(m_mark).count(QStringLiteral("renewal"))); }
    // Holds the next request `line` names on its way to the server, until releaseHeld().
    void holdNext(const QString &line) { m_holdNext = line; }
    void releaseHeld() { m_release.fire(); }

    QStringList sent;
    // Requests held so far.
    int held = 0;
    QStringList answered;
    // Where renewals go instead of the sign-in service, when set.
    FixtureServer *silentRenewals = nullptr;

private:
    static QStringList withoutSignInCalls(const QStringList &lines)
    {
        QStringList kept;
        for (const QString &line : lines) {
            if (!line.contains(u"/v1/client"))
                kept.append(line);
        }
        return kept;
    }

    std::shared_ptr<HTTPClient> m_transport = std::make_shared<URLSessionHTTPClient>();
    std::optional<QString> m_holdNext;
    Wakeup m_release;
    qsizetype m_mark = 0;
    qsizetype m_answeredMark = 0;
};

// A device signed in to the devserver as ada. Its clocks stand still until the test moves them,
// so no token it holds looks expired to it unless the test says so. Its wall clock is
// `wallClockOffset` off the service's.
struct SignedInDevice {
    std::shared_ptr<RecordingTransport> http = std::make_shared<RecordingTransport>();
    std::shared_ptr<MemoryClientStore> store = std::make_shared<MemoryClientStore>();
    // The steady clock: awake time, which stands still while the machine sleeps.
    ManualClock awake;
    // Time since boot, the machine's sleep included, as the wall clock goes on too.
    ManualClock sinceBoot;
    std::shared_ptr<ClerkClient> client;
    std::shared_ptr<ClerkAuthSession> session;
    QString firstToken;

    explicit SignedInDevice(DevServerProcess &server, std::chrono::milliseconds wallClockOffset = {})
    {
        ClerkClient::Services services;
        services.http = http;
        services.store = store;
        services.clock = &awake;
        services.lifetimeClock = &sinceBoot;
        services.wallClock = [this, start = QDateTime::currentMSecsSinceEpoch() + wallClockOffset.count()] {
            return start + sinceBoot.now().count();
        };
        client = std::make_shared<ClerkClient>(server.authPublishableKey(), QStringLiteral("app.tunora.Tunora"),
                                               std::move(services));
        test::waitFor(client->restore());
        const ClerkSignIn signIn = test::waitFor(client->signInWithPassword(
            QStringLiteral("ada@tunora.test"), QString::fromLatin1(DevServerProcess::demoPassword)));
        test::waitFor(client->setActive(*signIn.createdSessionId));
        session = std::make_shared<ClerkAuthSession>(client);
        firstToken = test::waitFor(session->sessionToken()).value_or(QString());
        http->mark();
    }

    // Time passes with the machine awake.
    void passTime(std::chrono::milliseconds duration)
    {
        awake.advance(duration);
        sinceBoot.advance(duration);
    }

    // The machine is suspended for `duration`, then wakes.
    void suspend(std::chrono::milliseconds duration) { sinceBoot.advance(duration); }

    // Ends the session at the sign-in service, as a sign-out elsewhere or a revocation does; the
    // device is not told.
    int endSessionAtTheService(DevServerProcess &server) const
    {
        const QByteArray clientToken =
            QJsonDocument::fromJson(store->blob.value_or(QByteArray())).object().value("client_token").toString().toLatin1();
        HttpRequest request = server.request("DELETE", "/v1/client/sessions?_is_native=1");
        request.setHeader("Authorization", clientToken);
        URLSessionHTTPClient transport;
        return test::waitFor(transport.send(std::move(request))).response.statusCode;
    }
};

// The devserver, trusted, beside a web API that refuses every token on the station and like
// routes, and a device signed in to the devserver.
struct RefusingWebApi {
    DevServerProcess server;
    std::optional<ScopedEnvironmentVariable> trust;
    FixtureServer refusing;
    std::optional<SignedInDevice> device;

    // False when the devserver does not start (its errorString() says why).
    bool start()
    {
        if (!server.start())
            return false;
        trust.emplace("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        refusing.respond({}, QStringLiteral("/api/stations/") + station, FixtureResponse::withStatus(401));
        for (const char *path : {"/api/library/likes", "/api/library/summary", "/api/analytics/play", "/api/news/a1/comments"})
            refusing.respond({}, QString::fromLatin1(path), FixtureResponse::withStatus(401));
        device.emplace(server);
        return true;
    }
};

// A web API whose clock runs `ahead` of the sign-in service's: it takes a token for expired that
// long before its end. Apart from that its clock is the device's, so it counts a token's age from
// when the device first sent it, which the device does as soon as it has it.
struct WebApiAhead {
    FixtureServer api;
    QHash<QByteArray, std::chrono::milliseconds> firstSent;

    WebApiAhead(const ManualClock &clock, std::chrono::seconds ahead)
    {
        api.handle("GET", QStringLiteral("/api/library/followed-artists"), [this, &clock, ahead](const RecordedRequest &request) {
            const QByteArray token = request.header("Authorization").mid(int(qstrlen("Bearer ")));
            const auto sent = firstSent.constFind(token);
            const std::chrono::milliseconds age = sent == firstSent.cend() ? 0ms : clock.now() - *sent;
            if (sent == firstSent.cend())
                firstSent.insert(token, clock.now());
            const auto issued = ClerkClient::issuedAtOf(QString::fromLatin1(token));
            const auto expiry = ClerkClient::expiryOf(QString::fromLatin1(token));
            if (!issued || !expiry || age + ahead >= std::chrono::seconds(*expiry - *issued))
                return FixtureResponse::withStatus(401);
            return FixtureResponse::ok(R"({"following":false,"followersCount":0})");
        });
    }
};

// The device times at which renewals were sent: at most two in any minute.
bool atMostTwoAMinute(const QList<std::chrono::seconds> &renewals)
{
    for (qsizetype first = 0; first < renewals.size(); ++first) {
        if (first + 2 < renewals.size() && renewals.at(first + 2) - renewals.at(first) < 60s)
            return false;
    }
    return true;
}

QString outcomeOf(QCoro::Task<> task)
{
    try {
        test::waitFor(std::move(task));
        return QStringLiteral("ok");
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// One call of a repository that sends the session's token, against the web API at `api`, started.
QCoro::Task<> start(const QString &operation, const QUrl &api, SignedInDevice &device)
{
    const auto session = device.session;
    const auto http = device.http;
    const QString song = DevServerProcess::seedId(QStringLiteral("song"), QStringLiteral("umutima"));
    return [](QString operation, QUrl api, std::shared_ptr<ClerkAuthSession> session,
                        std::shared_ptr<RecordingTransport> http, QString song) -> QCoro::Task<> {
        if (operation == u"station page") {
            ApiStationsRepository stations(api, session, http);
            const StationDetail detail = co_await stations.fetchStation(station);
            if (detail.station.slug != station)
                throw std::runtime_error("another station");
        } else if (operation == u"station like") {
            ApiStationsRepository stations(api, session, http);
            co_await stations.toggleStationLike(station);
        } else if (operation == u"like and save state") {
            // Two requests at once, both refused: they share one renewal.
            WebLibraryRepository library(api, session, http);
            co_await library.songState(song);
        } else if (operation == u"like") {
            WebLibraryRepository library(api, session, http);
            co_await library.toggleLike(song);
        } else if (operation == u"profile") {
            WebProfileRepository profiles(api, session, http);
            co_await profiles.fetchSummary();
        } else if (operation == u"play report") {
            // Nobody waits for it: it never fails, and its requests are the web API's to count.
            const AnalyticsService analytics(api, session);
            co_await analytics.trackPlay(song, QStringLiteral("play"), QStringLiteral("test"));
        } else if (operation == u"like state") {
            WebLibraryRepository library(api, session, http);
            co_await library.songState(song);
        } else if (operation == u"follow state") {
            WebLibraryRepository library(api, session, http);
            co_await library.followState(DevServerProcess::seedId(QStringLiteral("artist"), QStringLiteral("kaze-umuhire")));
        } else if (operation == u"save") {
            WebLibraryRepository library(api, session, http);
            co_await library.toggleSave(song);
        } else if (operation == u"follow") {
            WebLibraryRepository library(api, session, http);
            co_await library.toggleFollow(DevServerProcess::seedId(QStringLiteral("artist"), QStringLiteral("kaze-umuhire")));
        } else {
            throw std::logic_error("unknown operation");
        }
    }(operation, api, session, http, song);
}

// One call, to its end.
QString perform(const QString &operation, const QUrl &api, SignedInDevice &device)
{
    return outcomeOf(start(operation, api, device));
}

} // namespace

class TestRefusedTokenEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_trust.emplace(QByteArray("TUNORA_EXTRA_CA_CERTS"), std::nullopt); }

    // The server's clock runs four minutes ahead of the device's: it takes the device's token for
    // expired while the device counts it good. The refusal renews the token once and the request
    // goes again with the new one.
    void aTokenRefusedByAServerWhoseClockIsAheadIsRenewedOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("sent");
        const QString stationPath = QStringLiteral("GET /api/stations/") + station;
        QTest::addRow("station page") << "station page" << QStringList{stationPath, "renewal", stationPath};
        QTest::addRow("station like")
            << "station like"
            << QStringList{"POST /api/stations/" + station + "/like", "renewal", "POST /api/stations/" + station + "/like"};
        QTest::addRow("like and save state, refused together")
            << "like and save state"
            << QStringList{"GET /api/library/likes", "GET /api/library/likes", "GET /api/library/saves",
                           "GET /api/library/saves", "renewal"};
        QTest::addRow("profile")
            << "profile" << QStringList{"GET /api/library/summary", "renewal", "GET /api/library/summary"};
    }

    void aTokenRefusedByAServerWhoseClockIsAheadIsRenewedOnce()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, sent);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server);
        QVERIFY(!device.firstToken.isEmpty());
        QVERIFY(server.advanceClock(240s));

        QCOMPARE(perform(operation, server.origin(), device), QStringLiteral("ok"));
        QStringList seen = device.http->sentSinceMark();
        if (operation == u"like and save state") {
            // The two reads go out in either order.
            seen.sort();
            sent.sort();
        }
        QCOMPARE(seen, sent);
        QVERIFY(device.session->isSignedIn());
        const auto renewed = test::waitFor(device.session->sessionToken());
        QVERIFY(renewed && *renewed != device.firstToken);
        QCOMPARE(device.http->renewals(), 1);
    }

    // The renewal does not help: the service ended the session. The device signs out, after one
    // renewal and no more; a call that works for guests goes once more as a guest's.
    void aSessionTheServiceEndedSignsOutOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sent");
        const QString refused = QStringLiteral("The catalog request failed (401).");
        const QString stationPath = QStringLiteral("GET /api/stations/") + station;
        QTest::addRow("station page, as a guest") << "station page" << "ok" << QStringList{stationPath, "renewal", stationPath + " as guest"};
        QTest::addRow("like") << "like" << refused << QStringList{"POST /api/library/likes", "renewal"};
        QTest::addRow("profile") << "profile" << refused << QStringList{"GET /api/library/summary", "renewal"};
    }

    void aSessionTheServiceEndedSignsOutOnce()
    {
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        QFETCH(QStringList, sent);
        RefusingWebApi fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.errorString()));
        SignedInDevice &device = *fixture.device;
        QSignalSpy userChanged(device.session.get(), &ClerkAuthSession::userChanged);
        QCOMPARE(device.endSessionAtTheService(fixture.server), 200);

        QCOMPARE(perform(operation, fixture.server.origin(), device), outcome);
        QCOMPARE(device.http->sentSinceMark(), sent);
        QCOMPARE(device.http->renewals(), 1);
        QVERIFY(!device.session->isSignedIn());
        QVERIFY(!device.session->property("isSignedIn").toBool());
        QCOMPARE(userChanged.size(), 1);
        QCOMPARE(test::waitFor(device.session->sessionToken()), std::nullopt);
    }

    // An endpoint refuses even a token fresh from the sign-in service. That request fails with
    // its own error (a report nobody waits for is dropped), and the user stays signed in: only the
    // sign-in service ends a session. The refused token is not renewed again for the next
    // request, which fails the same way.
    void aFreshTokenAnEndpointRefusesFailsThatRequestOnly_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("request");
        const QString refused = QStringLiteral("The catalog request failed (401).");
        QTest::addRow("station page") << "station page" << refused << QStringLiteral("GET /api/stations/") + station;
        QTest::addRow("like") << "like" << refused << "POST /api/library/likes";
        QTest::addRow("profile") << "profile" << refused << "GET /api/library/summary";
        // Its requests go through the service's own transport: the web API counts them.
        QTest::addRow("play report") << "play report" << "ok" << QString();
    }

    void aFreshTokenAnEndpointRefusesFailsThatRequestOnly()
    {
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        QFETCH(QString, request);
        RefusingWebApi fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.errorString()));
        SignedInDevice &device = *fixture.device;
        QSignalSpy userChanged(device.session.get(), &ClerkAuthSession::userChanged);
        const auto reports = [&fixture] { return fixture.refusing.requestsTo("POST", "/api/analytics/play"); };

        QCOMPARE(perform(operation, fixture.refusing.baseUrl(), device), outcome);
        QStringList sent = request.isEmpty() ? QStringList{"renewal"} : QStringList{request, "renewal", request};
        QCOMPARE(device.http->sentSinceMark(), sent);
        // Within the second it was issued in, the renewed token may read as the first did.
        const QString renewed = test::waitFor(device.session->sessionToken()).value_or(QString());
        QVERIFY(!renewed.isEmpty());
        if (request.isEmpty()) {
            QCOMPARE(reports().size(), 2);
            QCOMPARE(reports().at(0).header("Authorization"), "Bearer " + device.firstToken.toUtf8());
            QCOMPARE(reports().at(1).header("Authorization"), "Bearer " + renewed.toUtf8());
        }

        QCOMPARE(perform(operation, fixture.refusing.baseUrl(), device), outcome);
        if (!request.isEmpty())
            sent.append(request);
        QCOMPARE(device.http->sentSinceMark(), sent);
        if (request.isEmpty()) {
            QCOMPARE(reports().size(), 3);
            QCOMPARE(reports().at(2).header("Authorization"), "Bearer " + renewed.toUtf8());
        }
        QCOMPARE(device.http->renewals(), 1);
        QVERIFY(device.session->isSignedIn());
        QCOMPARE(userChanged.size(), 0);
        QCOMPARE(test::waitFor(device.session->sessionToken()), renewed);
    }

    // The web API refuses the token and the sign-in service takes the renewal and holds its answer
    // (that it is unavailable). The request's own time, counted on the device's clock from when it
    // was made, covers the renewal's wait: an answer 100 ms before that time is up is still taken
    // (the read goes on as a guest's, which the web API refuses too); without one, the request
    // fails as timed out when its time is up.
    void aRenewalStaysWithinTheRequestsTime_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sent");
        const QString read = QStringLiteral("GET /api/news/a1/comments");
        QTest::addRow("answered 100 ms before the time is up")
            << true << "The catalog request failed (401)." << QStringList{read, "renewal", read + " as guest"};
        QTest::addRow("never answered") << false << "The request timed out." << QStringList{read, "renewal"};
    }

    void aRenewalStaysWithinTheRequestsTime()
    {
        QFETCH(bool, answered);
        QFETCH(QString, outcome);
        QFETCH(QStringList, sent);
        RefusingWebApi fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.errorString()));
        SignedInDevice &device = *fixture.device;
        FixtureServer silent;
        const QString sessionId = ClerkClient::sessionOf(device.firstToken).value_or(QString());
        QVERIFY(!sessionId.isEmpty());
        silent.respond("POST", QStringLiteral("/v1/client/sessions/%1/tokens").arg(sessionId), FixtureResponse::withStatus(503));
        silent.holdAnswers();
        device.http->silentRenewals = &silent;
        AppConfiguration configuration;
        configuration.tunoraAPIURL = fixture.refusing.baseUrl();
        SupabaseNewsRepository news(configuration, device.session, device.http);
        ManualClock clock;
        news.setClock(&clock);

        auto ended = std::make_shared<QString>();
        std::stop_source caller;
        auto reading = [](SupabaseNewsRepository &news, std::shared_ptr<QString> outcome,
                          std::stop_token stop) -> QCoro::Task<> {
            try {
                co_await news.fetchComments(QStringLiteral("a1"), stop);
                *outcome = QStringLiteral("read");
            } catch (const UserFacingError &error) {
                *outcome = error.userFacingText();
            } catch (const Cancelled &) {
                *outcome = QStringLiteral("stopped");
            }
        }(news, ended, caller.get_token());
        // However the test ends, the read ends before the repository and the clock it uses.
        const auto stopReading = qScopeGuard([&caller, ended] {
            caller.request_stop();
            std::ignore = QTest::qWaitFor([ended] { return !ended->isEmpty(); });
        });
        QTRY_COMPARE(silent.requests().size(), 1);
        QCOMPARE(device.http->sentSinceMark(), (QStringList{"GET /api/news/a1/comments", "renewal"}));

        clock.advance(SupabaseNewsRepository::webTimeout - 100ms);
        // Had the request's time ended by now, it would have failed as timed out, whatever came after.
        if (answered)
            silent.releaseAnswers();
        else
            clock.advance(100ms);
        QTRY_COMPARE(*ended, outcome);
        QCOMPARE(clock.now(), SupabaseNewsRepository::webTimeout - (answered ? 100ms : 0ms));
        QCOMPARE(device.http->sentSinceMark(), sent);
        QVERIFY(device.session->isSignedIn());
    }

    // The device's clock is minutes or hours off the service's: a token's life is counted on the
    // device's own clock from when it came, so every token is renewed once, 10 s before it ends,
    // as with a right clock. A call every 10 s for two lifetimes of 60 s.
    void aDeviceClockThatIsOffCostsNothing_data()
    {
        QTest::addColumn<int>("offsetMinutes");
        QTest::addRow("right") << 0;
        QTest::addRow("2 minutes ahead") << 2;
        QTest::addRow("2 minutes behind") << -2;
        QTest::addRow("3 hours ahead") << 180;
        QTest::addRow("3 hours behind") << -180;
    }

    void aDeviceClockThatIsOffCostsNothing()
    {
        QFETCH(int, offsetMinutes);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server, std::chrono::minutes(offsetMinutes));
        QVERIFY(!device.firstToken.isEmpty());

        QStringList expected;
        for (int second = 0; second <= 120; second += 10) {
            // Renewed 10 s before each 60 s lifetime ends: at 50 s and at 100 s.
            if (second == 50 || second == 100)
                expected.append(QStringLiteral("renewal"));
            expected.append(QStringLiteral("GET /api/library/summary"));
            QCOMPARE(perform(QStringLiteral("profile"), server.origin(), device), QStringLiteral("ok"));
            QVERIFY(server.advanceClock(10s));
            device.passTime(10s);
        }
        QCOMPARE(device.http->sentSinceMark(), expected);
        QVERIFY(device.session->isSignedIn());
    }

    // The laptop sleeps longer than a token lives, three times in a row, one library read after
    // each wake. The sign-in service's clock and the device's wall clock go on meanwhile, the
    // device's awake time does not: the token died in the sleep, and is renewed before the read.
    void everyWakeReadsAfterOneRenewal_data()
    {
        QTest::addColumn<int>("sleepSeconds");
        QTest::addColumn<int>("wallClockOffsetMinutes");
        QTest::addRow("a minute") << 60 << 0;
        QTest::addRow("an hour") << 3600 << 0;
        QTest::addRow("an hour, the wall clock 3 hours behind") << 3600 << -180;
        QTest::addRow("a week") << 7 * 24 * 3600 << 0;
    }

    void everyWakeReadsAfterOneRenewal()
    {
        QFETCH(int, sleepSeconds);
        QFETCH(int, wallClockOffsetMinutes);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server, std::chrono::minutes(wallClockOffsetMinutes));
        const QString read = QStringLiteral("GET /api/library/followed-artists");
        QCOMPARE(perform(QStringLiteral("follow state"), server.origin(), device), QStringLiteral("ok"));
        QCOMPARE(device.http->sentSinceMark(), QStringList{read});

        for (int wake = 1; wake <= 3; ++wake) {
            device.http->mark();
            QVERIFY(server.advanceClock(std::chrono::seconds(sleepSeconds)));
            device.suspend(std::chrono::seconds(sleepSeconds));
            QCOMPARE(perform(QStringLiteral("follow state"), server.origin(), device), QStringLiteral("ok"));
            QCOMPARE(device.http->sentSinceMark(), (QStringList{"renewal", read}));
        }
        QVERIFY(device.session->isSignedIn());
    }

    // A read goes out and the laptop sleeps before it arrives, with a token handed out after a
    // refusal: the token died in the sleep, so its refusal renews it, and the read goes again.
    void aTokenThatDiedInASleepIsRenewedOnItsRefusal()
    {
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server);
        const QString read = QStringLiteral("GET /api/library/followed-artists");
        // The service's clock runs ahead: the first token is refused and renewed.
        QVERIFY(server.advanceClock(240s));
        QCOMPARE(perform(QStringLiteral("follow state"), server.origin(), device), QStringLiteral("ok"));
        QCOMPARE(device.http->sentSinceMark(), (QStringList{read, "renewal", read}));
        device.http->mark();

        device.http->holdNext(read);
        QCoro::Task<> reading = start(QStringLiteral("follow state"), server.origin(), device);
        // However the test ends, the read is not left held.
        const auto release = qScopeGuard([&device] { device.http->releaseHeld(); });
        QTRY_COMPARE(device.http->held, 1);
        QVERIFY(server.advanceClock(1h));
        device.suspend(1h);
        device.http->releaseHeld();
        QCOMPARE(outcomeOf(std::move(reading)), QStringLiteral("ok"));
        QCOMPARE(device.http->sentSinceMark(), (QStringList{read, "renewal", read}));
        QVERIFY(device.session->isSignedIn());
    }

    // The web API's clock runs ahead of the sign-in service's by more than the 10 s that a token
    // is renewed before its end: it refuses the last seconds of every token. Each such refusal
    // renews the token, also one handed out after a refusal, and no read fails. A read every 10 s
    // for three lifetimes of 60 s.
    void aWebApiWhoseClockIsAheadFailsNoRead_data()
    {
        QTest::addColumn<int>("aheadSeconds");
        QTest::addRow("20 s ahead") << 20;
        QTest::addRow("25 s ahead") << 25;
    }

    void aWebApiWhoseClockIsAheadFailsNoRead()
    {
        QFETCH(int, aheadSeconds);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server);
        WebApiAhead web(device.sinceBoot, std::chrono::seconds(aheadSeconds));
        const QString read = QStringLiteral("GET /api/library/followed-artists");

        QStringList expected;
        for (int second = 0; second <= 180; second += 10) {
            expected.append(read);
            // Refused once 35 or 40 s old: renewed then, every 40 s.
            if (second > 0 && second % 40 == 0)
                expected << QStringLiteral("renewal") << read;
            QCOMPARE(perform(QStringLiteral("follow state"), web.api.baseUrl(), device), QStringLiteral("ok"));
            QVERIFY(server.advanceClock(10s));
            device.passTime(10s);
        }
        QCOMPARE(device.http->sentSinceMark(), expected);
        QVERIFY(device.session->isSignedIn());
    }

    // An endpoint refuses every token, also fresh ones, asked at any pace, with the device's wall
    // clock right or hours off: it never costs more than two renewals in a minute, and the user
    // stays signed in.
    void anEndpointRefusingEveryTokenCostsAtMostTwoRenewalsAMinute_data()
    {
        QTest::addColumn<int>("everySeconds");
        QTest::addColumn<int>("wallClockOffsetMinutes");
        QTest::addRow("every 10 s") << 10 << 0;
        QTest::addRow("every 10 s, the wall clock 3 hours ahead") << 10 << 180;
        QTest::addRow("every 25 s, the wall clock 3 hours behind") << 25 << -180;
        QTest::addRow("every 50 s") << 50 << 0;
    }

    void anEndpointRefusingEveryTokenCostsAtMostTwoRenewalsAMinute()
    {
        QFETCH(int, everySeconds);
        QFETCH(int, wallClockOffsetMinutes);
        DevServerProcess server;
        server.setArguments({QStringLiteral("--session-token-lifetime"), QStringLiteral("60")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        FixtureServer refusing;
        refusing.respond({}, QStringLiteral("/api/library/followed-artists"), FixtureResponse::withStatus(401));
        SignedInDevice device(server, std::chrono::minutes(wallClockOffsetMinutes));

        QList<std::chrono::seconds> renewals;
        for (int second = 0; second <= 240; second += everySeconds) {
            const int before = device.http->renewals();
            QCOMPARE(perform(QStringLiteral("follow state"), refusing.baseUrl(), device),
                     QStringLiteral("The catalog request failed (401)."));
            for (int renewal = before; renewal < device.http->renewals(); ++renewal)
                renewals.append(std::chrono::seconds(second));
            QVERIFY(server.advanceClock(std::chrono::seconds(everySeconds)));
            device.passTime(std::chrono::seconds(everySeconds));
        }
        QVERIFY2(atMostTwoAMinute(renewals), qPrintable(QStringLiteral("renewals at %1 s").arg([&renewals] {
                     QStringList seconds;
                     for (const auto renewal : renewals)
                         seconds.append(QString::number(renewal.count()));
                     return seconds.join(u", ");
                 }())));
        // Still renewed once a lifetime: the endpoint gets a fresh token to judge.
        QVERIFY(renewals.size() >= 4);
        QVERIFY(device.session->isSignedIn());
    }

    // Signed out, a library call tells what it needed the sign-in for, and sends nothing.
    void aSignedOutLibraryCallNamesWhatWasAsked_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome");
        QTest::addRow("like and save state") << "like state" << "Sign in to view your Liked Songs";
        QTest::addRow("follow state") << "follow state" << "Sign in to view followed artists";
        QTest::addRow("like") << "like" << "Sign in to like songs.";
        QTest::addRow("save") << "save" << "Sign in to save songs.";
        QTest::addRow("follow") << "follow" << "Sign in to follow artists.";
    }

    void aSignedOutLibraryCallNamesWhatWasAsked()
    {
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server);
        test::waitFor(device.client->signOut());
        QVERIFY(!device.session->isSignedIn());
        device.http->mark();

        QCOMPARE(perform(operation, server.origin(), device), outcome);
        QCOMPARE(device.http->sentSinceMark(), QStringList());
    }

    // The renewal cannot reach the sign-in service: nothing says the session ended, so the user
    // stays signed in; a call that needs the token fails with the renewal's own error, and one
    // that works for guests goes once more as a guest's.
    void aRenewalThatCannotBeSentKeepsTheSession_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("sent");
        const QString stationPath = QStringLiteral("GET /api/stations/") + station;
        QTest::addRow("like") << "like" << "Could not connect to the server."
                              << QStringList{"POST /api/library/likes", "renewal"};
        QTest::addRow("station page") << "station page" << "The catalog request failed (401)."
                                      << QStringList{stationPath, "renewal", stationPath + " as guest"};
    }

    void aRenewalThatCannotBeSentKeepsTheSession()
    {
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        QFETCH(QStringList, sent);
        RefusingWebApi fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.server.errorString()));
        SignedInDevice &device = *fixture.device;
        QSignalSpy userChanged(device.session.get(), &ClerkAuthSession::userChanged);
        QCOMPARE(fixture.server.stop(), 0);

        QCOMPARE(perform(operation, fixture.refusing.baseUrl(), device), outcome);
        QCOMPARE(device.http->sentSinceMark(), sent);
        QVERIFY(device.session->isSignedIn());
        QCOMPARE(userChanged.size(), 0);
    }

    // What the user sees when the renewal fails under a click: the account's pill, the library's
    // state and its failure notice all turn to signed out together, never a notice that the
    // session ended beside a pill that still shows the user.
    void aFailedRenewalShowsSignedOutEverywhere()
    {
        DevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ScopedEnvironmentVariable trust("TUNORA_EXTRA_CA_CERTS", server.certificateAuthorityPath().toUtf8());
        SignedInDevice device(server);
        const auto session = device.session;
        LibraryController library(std::make_shared<WebLibraryRepository>(server.origin(), session, device.http));
        // As the app wires them: the library belongs to the signed-in user.
        library.setCurrentUser(session->userId());
        connect(session.get(), &ClerkAuthSession::userChanged, &library,
                [&library, session] { library.setCurrentUser(session->userId()); });
        // Every state the user could see: pill signed in, notice asking to sign in again.
        QList<std::pair<bool, bool>> shown;
        const auto record = [&] { shown.append({session->property("isSignedIn").toBool(), library.failureAsksSignIn()}); };
        connect(session.get(), &ClerkAuthSession::userChanged, this, record);
        connect(&library, &LibraryController::failureChanged, this, record);
        QCOMPARE(device.endSessionAtTheService(server), 200);

        const QString song = DevServerProcess::seedId(QStringLiteral("song"), QStringLiteral("umutima"));
        library.toggleLike(song);
        QTRY_COMPARE_WITH_TIMEOUT(device.http->answeredSinceMark().size(), 2, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!session->property("isSignedIn").toBool(), 30'000);
        QCOMPARE(library.currentUser(), QString());
        QVERIFY(!library.isLiked(song));
        for (const auto &[pillSignedIn, noticeAsksSignIn] : shown)
            QVERIFY2(!(pillSignedIn && noticeAsksSignIn), "a notice asked to sign in again beside a signed-in pill");
        QVERIFY(library.failureText().isEmpty() || library.failureAsksSignIn());
        QCOMPARE(device.http->sentSinceMark(), (QStringList{"POST /api/library/likes", "renewal"}));
    }

private:
    std::optional<ScopedEnvironmentVariable> m_trust;
};

QTEST_GUILESS_MAIN(TestRefusedTokenEndToEnd)
#include "tst_refusedtoken_end_to_end.moc"

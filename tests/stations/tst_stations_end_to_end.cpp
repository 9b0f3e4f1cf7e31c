#include "../catalog/FakeRepositories.h"
#include "ApiStationsRepository.h"
#include "DevServerProcess.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "ScopedEnvironmentVariable.h"
#include "ScriptedAuthSession.h"
#include "StationDetailViewModel.h"
#include "StationsViewModel.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// The app's transport, noting each request as it goes out and each answer as it comes back.
class NotingClient final : public HTTPClient {
public:
    explicit NotingClient(QStringList &events) : m_events(events) {}

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override
    {
        const QString line = QString::fromLatin1(request.method) + u' ' + request.url.path(QUrl::FullyEncoded)
                             + (request.url.hasQuery() ? u'?' + request.url.query(QUrl::FullyEncoded) : QString());
        sent.append(line);
        HttpResult result = co_await m_transport.send(std::move(request), std::move(stop));
        m_events.append(QStringLiteral("answered ") + line);
        co_return result;
    }

    QStringList sent;

private:
    QStringList &m_events;
    URLSessionHTTPClient m_transport;
};

} // namespace

// The stations over the local backend with the real repository, store and player: the page's
// orders and search as requests, a station played on null audio with its play counted, and a like.
class StationsEndToEndTest : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    QStringList m_events;
    std::shared_ptr<NotingClient> m_client;
    std::shared_ptr<ScriptedAuthSession> m_auth;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<PlaybackRig> m_rig;

    qint64 playCount(const QString &slug)
    {
        return tunora::test::waitFor(m_library->stationDetail(slug)).station.playCount;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toLocal8Bit());
        m_client = std::make_shared<NotingClient>(m_events);
        m_auth = ScriptedAuthSession::signedIn(QString::fromLatin1(m_server.bearerToken()));
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr,
                                                   std::make_shared<ApiStationsRepository>(m_server.origin(), m_auth, m_client),
                                                   nullptr, nullptr);
        m_rig = std::make_unique<PlaybackRig>(true);
        m_rig->start();
    }

    void cleanupTestCase()
    {
        m_rig.reset();
        m_library.reset();
        QCOMPARE(m_server.stop(), 0);
    }

    void thePageSortsAndSearches()
    {
        ManualClock clock;
        StationsViewModel page;
        page.setClock(&clock);
        page.setLibrary(m_library.get());
        m_client->sent.clear();
        page.setIsOnScreen(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->sent.size(), 2, 30'000);
        QCOMPARE(m_client->sent, (QStringList{"GET /api/stations?sort=trending&limit=20&offset=0",
                                              "GET /api/stations?sort=trending&limit=50&offset=0"}));
        // Whichever lands last, the page ends with the repository's whole list.
        QTRY_COMPARE_WITH_TIMEOUT(page.stations().size(), 24, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.filter("limit=50").size(), 1, 30'000);
        QCOMPARE(page.stations().size(), 24);
        QCOMPARE(page.stations().first().slug, QString("dance-floor-heat"));

        for (const auto &[sort, first] : {std::pair{"popular", "dance-floor-heat"}, std::pair{"recent", "rainy-day-soul"}}) {
            page.setSortValue(sort);
            QTRY_COMPARE_WITH_TIMEOUT(page.results(), StationsViewModel::Results::Grid, 30'000);
            QCOMPARE(m_client->sent.last(), QStringLiteral("GET /api/stations?sort=%1&limit=50&offset=0").arg(sort));
            QCOMPARE(page.stations().first().slug, QString(first));
        }

        const qsizetype before = m_client->sent.size();
        for (const char *typed : {"k", "ki", "kiga", "kigali "}) {
            page.setQuery(typed);
            clock.advance(200ms);
        }
        QCOMPARE(m_client->sent.size(), before);
        clock.advance(100ms);
        QTRY_COMPARE_WITH_TIMEOUT(page.stations().size(), 2, 30'000);
        QCOMPARE(m_client->sent.mid(before), QStringList{"GET /api/stations?sort=recent&limit=50&offset=0&search=kigali"});
        QCOMPARE(page.results(), StationsViewModel::Results::Grid);
    }

    void aStationIsPlayed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addRow("Play Station reports first") << -1;
        QTest::addRow("a row plays first") << 1;
    }

    void aStationIsPlayed()
    {
        QFETCH(int, row);
        const QString slug = QStringLiteral("kigali-after-dark");
        StationDetailViewModel page;
        page.setLibrary(m_library.get());
        page.setPlayer(&m_rig->controller());
        page.setSlug(slug);
        page.setIsOnScreen(true);
        QTRY_VERIFY_WITH_TIMEOUT(page.hasDetail(), 30'000);
        const qint64 plays = page.detail()->station.playCount;

        PlayerController &player = m_rig->controller();
        m_events.clear();
        const QMetaObject::Connection noting = connect(&player, &PlayerController::queueChanged, this,
                                                       [this] { m_events.append(QStringLiteral("queue")); });
        if (row < 0)
            page.playStation();
        else
            page.playStationStartingAt(row);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.filter("play").size(), 1, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.contains("queue"), 30'000);
        disconnect(noting);
        const qsizetype report = m_events.indexOf(QStringLiteral("answered POST /api/stations/%1/play").arg(slug));
        const qsizetype queue = m_events.indexOf(QStringLiteral("queue"));
        QVERIFY2(row < 0 ? report < queue : queue < report, qPrintable(m_events.join(u'|')));

        // Auto Mix may append its own entries after the station's.
        QVERIFY(player.queue().size() >= 4);
        QCOMPARE(player.currentIndex(), qint64(std::max(row, 0)));
        for (const PlaybackQueueEntry &entry : player.queue().mid(0, 4))
            QCOMPARE(entry.source, QString("station"));
        QCOMPARE(player.queue().first().song.slug, QString("kigali-nights"));
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), 30'000);
        QCOMPARE(playCount(slug), plays + 1);
        player.togglePlayPause();
    }

    void aLikeFlipsStateAndCount()
    {
        StationDetailViewModel page;
        page.setLibrary(m_library.get());
        page.setSlug("night-drive");
        page.setIsSignedIn(true);
        page.setIsOnScreen(true);
        QTRY_VERIFY_WITH_TIMEOUT(page.hasDetail(), 30'000);
        const qint64 likes = page.likeCount();
        QVERIFY(!page.isLiked());
        page.toggleLike();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLikeInFlight(), 30'000);
        QVERIFY(page.isLiked());
        QCOMPARE(page.likeCount(), likes + 1);
        page.toggleLike();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLikeInFlight(), 30'000);
        QVERIFY(!page.isLiked());
        QCOMPARE(page.likeCount(), likes);

        // Signed out, the sheet opens and nothing is sent.
        m_client->sent.clear();
        page.setIsSignedIn(false);
        page.toggleLike();
        QVERIFY(page.showAuth());
        QVERIFY(m_client->sent.isEmpty());
    }
};

QTEST_MAIN(StationsEndToEndTest)
#include "tst_stations_end_to_end.moc"

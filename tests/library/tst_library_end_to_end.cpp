#include "../catalog/CatalogTestSupport.h"
#include "DevServerProcess.h"
#include "FixtureServer.h"
#include "LibraryController.h"
#include "ScopedEnvironmentVariable.h"
#include "ScriptedAuthSession.h"
#include "URLSessionHTTPClient.h"
#include "WaitFor.h"
#include "WebLibraryRepository.h"
#include "WebProfileRepository.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(tunora::test::FixtureResponse)

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

namespace {

// One signed-in user's library over the devserver.
struct Account {
    Account(const DevServerProcess &server, const QString &email, const QString &userID)
        : auth(ScriptedAuthSession::signedIn(QString::fromLatin1(server.bearerToken(email)))),
          client(std::make_shared<RecordingHTTPClient>()),
          controller(std::make_shared<WebLibraryRepository>(server.origin(), auth, client))
    {
        controller.setCurrentUser(userID);
    }

    // Waits until every request sent so far has come back and its answer is applied.
    bool settle() const
    {
        const bool done = QTest::qWaitFor([&] { return client->settled(); }, 60'000);
        QCoreApplication::processEvents();
        return done;
    }

    std::shared_ptr<ScriptedAuthSession> auth;
    std::shared_ptr<RecordingHTTPClient> client;
    LibraryController controller;
};

} // namespace

// The library state over the app's own client and the devserver, signed in with tokens of its
// stand-in sign-in service: toggles round-trip, another controller and the profile summary see
// them, the other demo account does not, quick clicks send only the requests they need and a dead
// server rolls the click back.
class LibraryEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void togglesRoundTrip();
    void theOtherAccountSeesNoneOfIt();
    void quickClicksSendOnlyWhatIsNeeded();
    void aStoppedServerRollsBack();
    void anUnansweredChangeIsReadBack_data();
    void anUnansweredChangeIsReadBack();

private:
    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    const QString m_song = DevServerProcess::seedId("song", "bus-to-musanze");
    const QString m_artist = DevServerProcess::seedId("artist", "teta-ineza");
};

void LibraryEndToEndTest::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_trust.emplace("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toLocal8Bit());
    QVERIFY(!m_server.bearerToken().isEmpty());
}

void LibraryEndToEndTest::cleanupTestCase()
{
    if (m_server.isRunning())
        QCOMPARE(m_server.stop(), 0);
}

void LibraryEndToEndTest::togglesRoundTrip()
{
    Account ada(m_server, QStringLiteral("ada@tunora.test"), QStringLiteral("user_ada"));
    LibraryController &library = ada.controller;

    library.loadSongState(m_song);
    library.loadFollowState(m_artist);
    QVERIFY(ada.settle());
    QVERIFY(!library.isLiked(m_song));
    QVERIFY(!library.isSaved(m_song));
    // The seed has demo-user following this artist.
    QVERIFY(library.isFollowing(m_artist));
    const qint64 followers = library.followersCount(m_artist).toLongLong();
    QVERIFY(followers >= 1);

    library.toggleLike(m_song);
    QVERIFY(library.isLiked(m_song));
    QVERIFY(ada.settle());
    QVERIFY(library.isLiked(m_song));
    library.toggleLike(m_song);
    QVERIFY(ada.settle());
    QVERIFY(!library.isLiked(m_song));
    library.toggleSave(m_song);
    library.toggleFollow(m_artist);
    QCOMPARE(library.followersCount(m_artist).toLongLong(), followers - 1);
    QVERIFY(ada.settle());
    QVERIFY(library.isSaved(m_song));
    QVERIFY(!library.isFollowing(m_artist));
    QCOMPARE(library.followersCount(m_artist).toLongLong(), followers - 1);
    library.toggleLike(m_song);
    QVERIFY(ada.settle());
    QCOMPARE(ada.client->sentWith("POST"), 5);

    // A fresh controller, as at the next launch, reads the same state back.
    Account again(m_server, QStringLiteral("ada@tunora.test"), QStringLiteral("user_ada"));
    again.controller.loadSongState(m_song);
    again.controller.loadFollowState(m_artist);
    QVERIFY(again.settle());
    QVERIFY(again.controller.isLiked(m_song));
    QVERIFY(again.controller.isSaved(m_song));
    QVERIFY(!again.controller.isFollowing(m_artist));
    QCOMPARE(again.controller.followersCount(m_artist).toLongLong(), followers - 1);

    // The profile summary lists the like, newest first.
    WebProfileRepository profile(m_server.origin(), ada.auth, std::make_shared<URLSessionHTTPClient>());
    const ProfileSummary summary = tunora::test::waitFor(profile.fetchSummary());
    QVERIFY(!summary.likedSongs.isEmpty());
    QVERIFY(summary.likedSongs.first().song);
    QCOMPARE(summary.likedSongs.first().song->id, m_song);
    QCOMPARE(summary.savedSongs.first().song->id, m_song);

    // Back to the seed's state for the tests after this one.
    library.toggleSave(m_song);
    library.toggleFollow(m_artist);
    QVERIFY(ada.settle());
    QVERIFY(library.isFollowing(m_artist));
}

void LibraryEndToEndTest::theOtherAccountSeesNoneOfIt()
{
    Account ada(m_server, QStringLiteral("ada@tunora.test"), QStringLiteral("user_ada"));
    ada.controller.loadSongState(m_song);
    QVERIFY(ada.settle());
    QVERIFY(ada.controller.isLiked(m_song));

    Account other(m_server, QStringLiteral("listener@tunora.test"), QStringLiteral("user_listener"));
    other.controller.loadSongState(m_song);
    other.controller.loadFollowState(m_artist);
    QVERIFY(other.settle());
    QVERIFY(!other.controller.isLiked(m_song));
    QVERIFY(!other.controller.isSaved(m_song));
    QVERIFY(!other.controller.isFollowing(m_artist));

    // The same controller handed to the other account empties at once and keeps nothing of Ada's.
    ada.controller.setCurrentUser(QStringLiteral("user_listener"));
    QVERIFY(ada.controller.likedSongIDs().isEmpty());
}

// Clicks faster than the answers: per song one request in flight, and the last wish wins with no
// more requests than it needs.
void LibraryEndToEndTest::quickClicksSendOnlyWhatIsNeeded()
{
    Account ada(m_server, QStringLiteral("ada@tunora.test"), QStringLiteral("user_ada"));
    ada.controller.loadSongState(m_song);
    QVERIFY(ada.settle());
    QVERIFY(ada.controller.isLiked(m_song));
    // Unlike, like, unlike before any answer: one request, then the wish matches the answer.
    ada.controller.toggleLike(m_song);
    ada.controller.toggleLike(m_song);
    ada.controller.toggleLike(m_song);
    QVERIFY(ada.settle());
    QCOMPARE(ada.client->sentWith("POST"), 1);
    QVERIFY(!ada.controller.isLiked(m_song));
    // Like, unlike: the answer (liked) differs from the wish, so one more request follows.
    ada.controller.toggleLike(m_song);
    ada.controller.toggleLike(m_song);
    QVERIFY(ada.settle());
    QVERIFY(ada.settle());
    QCOMPARE(ada.client->sentWith("POST"), 3);
    QVERIFY(!ada.controller.isLiked(m_song));
    // Liked again, as the seed has it.
    ada.controller.toggleLike(m_song);
    QVERIFY(ada.settle());
    QVERIFY(ada.controller.isLiked(m_song));
}

void LibraryEndToEndTest::aStoppedServerRollsBack()
{
    Account ada(m_server, QStringLiteral("ada@tunora.test"), QStringLiteral("user_ada"));
    ada.controller.loadSongState(m_song);
    QVERIFY(ada.settle());
    QVERIFY(ada.controller.isSaved(m_song) == false);
    QCOMPARE(m_server.stop(), 0);

    QSignalSpy failures(&ada.controller, &LibraryController::changeFailed);
    ada.controller.toggleSave(m_song);
    QVERIFY(ada.controller.isSaved(m_song));
    QVERIFY(ada.settle());
    QVERIFY(!ada.controller.isSaved(m_song));
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().at(0).toString(), m_song);
    QCOMPARE(failures.first().at(1).toString(), QStringLiteral("Could not connect to the server."));
}

void LibraryEndToEndTest::anUnansweredChangeIsReadBack_data()
{
    // The server below has always applied the like: only its answer differs.
    QTest::addColumn<FixtureResponse>("answer");
    QTest::addColumn<bool>("likedAtTheEnd");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("asksSignIn");
    QTest::addRow("500 after applying") << FixtureResponse::withStatus(500) << true << 2
                                        << "Couldn't like the song. The catalog request failed (500)." << false;
    QTest::addRow("connection cut after applying") << FixtureResponse::closeWithoutAnswer() << true << 2
                                                   << "Couldn't like the song. The network connection was lost." << false;
    QTest::addRow("answer that does not decode") << FixtureResponse::ok(R"({"like":true})") << true << 2
                                                 << "Couldn't like the song. Tunora returned data the app could not read." << false;
    // A refused session changed nothing: no read, and the user is offered to sign in.
    QTest::addRow("401") << FixtureResponse::withStatus(401) << false << 0
                         << "Couldn't like the song. Your session has ended; sign in again." << true;
}

void LibraryEndToEndTest::anUnansweredChangeIsReadBack()
{
    QFETCH(FixtureResponse, answer);
    QFETCH(bool, likedAtTheEnd);
    QFETCH(int, reads);
    QFETCH(QString, notice);
    QFETCH(bool, asksSignIn);
    FixtureServer server;
    server.respond("POST", "/api/library/likes", answer);
    server.respond("GET", "/api/library/likes", FixtureResponse::ok(R"({"liked":true})"));
    server.respond("GET", "/api/library/saves", FixtureResponse::ok(R"({"saved":false})"));
    auto client = std::make_shared<RecordingHTTPClient>();
    LibraryController controller(std::make_shared<WebLibraryRepository>(server.baseUrl(), ScriptedAuthSession::signedIn(), client));
    controller.setCurrentUser(QStringLiteral("user_ada"));
    QSignalSpy failures(&controller, &LibraryController::changeFailed);

    controller.toggleLike(QStringLiteral("s1"));
    QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 60'000));
    QVERIFY(QTest::qWaitFor([&] { return client->settled(); }, 60'000));
    QCoreApplication::processEvents();

    QCOMPARE(controller.isLiked(QStringLiteral("s1")), likedAtTheEnd);
    QCOMPARE(controller.failureText(), notice);
    QCOMPARE(controller.failureAsksSignIn(), asksSignIn);
    QCOMPARE(failures.size(), 1);
    // The change went out once: a lost connection is not a reason to flip the record again.
    QCOMPARE(server.requestsTo("POST", "/api/library/likes").size(), 1);
    QCOMPARE(client->sentWith("GET"), reads);
}

QTEST_MAIN(LibraryEndToEndTest)
#include "tst_library_end_to_end.moc"

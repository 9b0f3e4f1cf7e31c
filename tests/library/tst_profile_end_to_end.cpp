/*
 * Runs the app's sign-in client, session, profile repository and view model against a development
 * server process and checks both what the app reports and what the server then answers. SignedIn
 * signs an account in and keeps its token, so that statusOf can send the same token again after
 * sign-out or deletion. The server and its accounts are shared by all tests, and Qt Test runs them
 * in the order they are declared: the seeded values are read before other tests change them, and
 * the deletion comes at the end.
 */
#include "../auth/SignInRig.h"
#include "../catalog/CatalogTestSupport.h"

#include "ClerkAuthSession.h"
#include "DevServerProcess.h"
#include "ProfileViewModel.h"
#include "ScopedEnvironmentVariable.h"
#include "WaitFor.h"
#include "WebProfileRepository.h"

#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// One raw request to the devserver; the status.
int statusOf(DevServerProcess &server, const QByteArray &method, const QString &pathAndQuery, const QByteArray &token,
             const QByteArray &body = {})
{
    // Sends the request past the app's own client, which makes wrong methods, malformed bodies and
    // ended tokens possible.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.origin().toString() + pathAndQuery));
    // The server's certificate authority is added for this request alone; without it the TLS
    // handshake would be refused.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(server.certificateAuthorityPath()));
    request.setSslConfiguration(tls);
    // An empty token sends no Authorization header at all, which is how the "no token" rows are
    // made.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply finishes from the event loop, so the signal cannot come before the connection
    // above is made.
    loop.exec();
    reply->deleteLater();
    // deleteLater waits for an event loop, so the reply can still be read here. A request that got
    // no HTTP answer gives 0, which equals no expected status.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// GET routes that need a signed-in user. They are asked with one token before and after it ends,
// and reading them changes nothing on the server.
const QList<std::pair<QByteArray, QString>> userRoutes{
    {"GET", "/api/library/summary"},
    {"GET", "/api/library/followed-artists"},
    {"GET", "/api/listening-history?limit=5"},
    {"GET", "/api/user/news-email-preference"},
};

// A signed-in account of the devserver with the app's client, session and profile service.
struct SignedIn {
    SignInClient rig;
    // The same store that the client writes to, kept here so that a test can see whether the saved
    // sign-in is gone.
    std::shared_ptr<MemoryClientStore> store;
    std::shared_ptr<ClerkAuthSession> session;
    std::unique_ptr<WebProfileRepository> repository;
    QByteArray token;

    // The default store is made anew at each call, so two accounts signed in side by side do not
    // share one.
    SignedIn(DevServerProcess &server, const QString &identifier, std::shared_ptr<MemoryClientStore> keep = std::make_shared<MemoryClientStore>())
        : rig(server, keep), store(keep)
    {
        // The constructor waits out each step, because the next depends on it: the session must be
        // active before its token can be asked for. Dereferencing the session id relies on the
        // password alone completing the sign-in.
        const ClerkSignIn signIn = test::waitFor(rig.client->signInWithPassword(identifier, QString::fromLatin1(DevServerProcess::demoPassword)));
        test::waitFor(rig.client->setActive(*signIn.createdSessionId));
        session = std::make_shared<ClerkAuthSession>(rig.client);
        repository = std::make_unique<WebProfileRepository>(server.origin(), session, std::make_shared<URLSessionHTTPClient>());
        // A copy that sign-out does not touch. If the session has no token this is empty, and
        // statusOf then sends no header.
        token = test::waitFor(session->sessionToken()).value_or(QString()).toLatin1();
    }

    // `model` over this account, its summary loaded.
    void load(ProfileViewModel &model) const
    {
        // The model is given plain pointers, so this account has to outlive it. The tests declare
        // the account first, which destroys it last.
        model.setClerk(rig.client.get());
        model.setEnvironmentRepository(repository.get());
        test::waitFor(model.loadSummary());
    }
};

} // namespace

class ProfileEndToEndTest : public QObject {
    Q_OBJECT

    DevServerProcess m_server;
    // Filled once the server has started, because only then is the certificate's path asked for.
    // It stays set for as long as the test object lives.
    std::optional<ScopedEnvironmentVariable> m_trust;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // statusOf adds the certificate authority itself; the app's clients are given it through
        // this variable, so it must be set before the first SignedIn is built.
        m_trust.emplace(QByteArray("TUNORA_EXTRA_CA_CERTS"), m_server.certificateAuthorityPath().toUtf8());
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void seededSummary()
    {
        SignedIn ada(m_server, "ada@tunora.test");
        const ProfileSummary summary = test::waitFor(ada.repository->fetchSummary());
        QCOMPARE(summary.profile.clerkUserId, "user_ada");
        QCOMPARE(summary.profile.email, "ada@tunora.test");
        QCOMPARE(summary.counts.likes, 6);
        QCOMPARE(summary.counts.saves, 2);
        QCOMPARE(summary.counts.playlists, 2);
        QCOMPARE(summary.likedSongs.first().song->slug, "nyamirambo-flow"); // newest first
        QVERIFY(summary.likedSongs.first().song->artist.has_value());
        QCOMPARE(summary.playlists.first().name, "Late nights");
        QVERIFY(!summary.playlists.first().isPublic);
        QCOMPARE(summary.playlists.first().items->size(), 0);
        QCOMPARE(summary.playlists.last().items->size(), 3);
        QCOMPARE(test::waitFor(ada.repository->followedArtists()).size(), 3);
        // Asks for up to 50 and gets the 4 there are: the limit is a ceiling, not a demand.
        const QList<Song> history = test::waitFor(ada.repository->listeningHistory(50));
        QCOMPARE(history.size(), 4);
        QCOMPARE(history.first().slug, "velvet-season");
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addRow("no token") << QByteArray("GET") << "/api/library/summary" << QByteArray() << false << 401;
        // The body is a valid one, so the missing token alone decides the answer.
        QTest::addRow("no token, with a body") << QByteArray("POST") << "/api/user/set-name" << QByteArray(R"({"name":"x"})")
                                               << false << 401;
        QTest::addRow("summary by DELETE") << QByteArray("DELETE") << "/api/library/summary" << QByteArray() << true << 405;
        QTest::addRow("set-name by GET") << QByteArray("GET") << "/api/user/set-name" << QByteArray() << true << 405;
        QTest::addRow("preference by POST") << QByteArray("POST") << "/api/user/news-email-preference"
                                            << QByteArray(R"({"subscribed":true})") << true << 405;
        // The three limit rows mark the edges: 0 is refused, 200 is accepted and 201 is refused.
        QTest::addRow("limit 0") << QByteArray("GET") << "/api/listening-history?limit=0" << QByteArray() << true << 400;
        QTest::addRow("limit 201") << QByteArray("GET") << "/api/listening-history?limit=201" << QByteArray() << true << 400;
        QTest::addRow("limit 200") << QByteArray("GET") << "/api/listening-history?limit=200" << QByteArray() << true << 200;
        // Two spaces count as an empty name, so the length is judged after trimming.
        QTest::addRow("empty name") << QByteArray("POST") << "/api/user/set-name" << QByteArray(R"({"name":"  "})") << true << 400;
        QTest::addRow("name as number") << QByteArray("POST") << "/api/user/set-name" << QByteArray(R"({"name":3})") << true << 400;
        QTest::addRow("name of 201") << QByteArray("POST") << "/api/user/set-name"
                                     << QByteArray(R"({"name":")" + QByteArray(201, 'a') + R"("})") << true << 400;
        // The three known members are valid and the extra "x" alone leads to the refusal: unknown
        // members are not ignored.
        QTest::addRow("preference with a fourth member")
            << QByteArray("PATCH") << "/api/user/news-email-preference"
            << QByteArray(R"({"subscribed":true,"source":"profile","promptCompleted":false,"x":1})") << true << 400;
        QTest::addRow("preference without source") << QByteArray("PATCH") << "/api/user/news-email-preference"
                                                   << QByteArray(R"({"subscribed":true,"promptCompleted":false})") << true << 400;
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        // Taken from the server helper without the app's sign-in, so these rows depend on the
        // routes alone.
        const QByteArray token = signedIn ? m_server.bearerToken(QStringLiteral("kalisa@tunora.test")) : QByteArray();
        QCOMPARE(statusOf(m_server, method, path, token, body), status);
    }

    void nameAndPreferenceRoundTrip()
    {
        SignedIn ada(m_server, "ada@tunora.test");
        ProfileViewModel model;
        ada.load(model);
        QVERIFY(model.newsletterLoaded());
        QVERIFY(model.newsletterSubscribed());

        // The spaces around the name are trimmed before it is stored. A null last name clears the
        // stored one.
        model.setFirstName(QStringLiteral(" Adaline "));
        model.setLastName(QString());
        test::waitFor(model.saveNameTask());
        QCOMPARE(model.accountNotice(), "Name updated.");
        // The new name has to arrive in three places: the loaded summary, the client's user and
        // the name on display.
        QCOMPARE(model.summary()->profile.name, "Adaline");
        QCOMPARE(ada.rig.client->user()->firstName, "Adaline");
        QCOMPARE(ada.rig.client->user()->lastName, std::nullopt); // cleared, not kept
        QCOMPARE(model.displayName(), "Adaline");

        test::waitFor(model.setNewsletterTask(false, true));
        QCOMPARE(model.accountNotice(), "Unsubscribed from Tunora emails.");
        // Asked of the server again, so that a change made in the model alone would not pass.
        QVERIFY(!test::waitFor(ada.repository->newsEmailPreference()).subscribed);
    }

    void failingSyncIsPending()
    {
        SignedIn listener(m_server, "listener@tunora.test");
        ProfileViewModel model;
        listener.load(model);
        QCOMPARE(model.likesCount(), 0);
        // This account's e-mail synchronization already stands at "failed" before the test acts.
        QCOMPARE(test::waitFor(listener.repository->newsEmailPreference()).syncStatus, "failed");
        test::waitFor(model.setNewsletterTask(true, false));
        // The choice is kept although it could not be passed on: the switch shows on, and the
        // notice speaks of a pending step, not of an error.
        QVERIFY(model.newsletterSubscribed());
        QCOMPARE(model.accountNotice(), "Your choice is saved. Email synchronization is pending.");
    }

    void signOutEndsEveryRoute()
    {
        SignedIn kalisa(m_server, "kalisa@tunora.test");
        // The token has to work first; otherwise the 401 answers at the end could have another
        // cause than the sign-out.
        for (const auto &[method, path] : userRoutes)
            QCOMPARE(statusOf(m_server, method, path, kalisa.token), 200);
        ProfileViewModel model;
        model.setClerk(kalisa.rig.client.get());
        // Attached before the task starts, so that a signal sent during it is counted.
        QSignalSpy dismissed(&model, &ProfileViewModel::dismissRequested);
        test::waitFor(model.signOutTask());
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!kalisa.rig.client->isSignedIn());
        // The saved sign-in is removed too, so a later start finds nothing to restore.
        QVERIFY(!kalisa.store->blob.has_value());
        for (const auto &[method, path] : userRoutes)
            QCOMPARE(statusOf(m_server, method, path, kalisa.token), 401);
    }

    // Last: it removes the demo account.
    void deletionEndsEveryRouteAndLeavesOthers()
    {
        SignedIn ada(m_server, "ada@tunora.test");
        // A second account, signed in before the deletion, shows that another user's token and
        // data survive it.
        SignedIn listener(m_server, "listener@tunora.test");
        ProfileViewModel model;
        model.setClerk(ada.rig.client.get());
        QSignalSpy dismissed(&model, &ProfileViewModel::dismissRequested);
        QSignalSpy deleted(ada.rig.client.get(), &AuthClient::accountDeleted);

        test::waitFor(model.deleteAccountTask());

        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(deleted.size(), 1);
        QVERIFY(!ada.rig.client->isSignedIn());
        QVERIFY(!ada.store->blob.has_value());
        // Deletion ends the token that was already handed out, not just the client's own state.
        for (const auto &[method, path] : userRoutes)
            QCOMPARE(statusOf(m_server, method, path, ada.token), 401);
        for (const auto &[method, path] : userRoutes)
            QCOMPARE(statusOf(m_server, method, path, listener.token), 200);
        // The listener's preference can still be read and keeps the status it had before.
        QCOMPARE(test::waitFor(listener.repository->newsEmailPreference()).syncStatus, "failed");
    }
};

// The view models and network code need an event loop but no window, so a core application is
// enough.
QTEST_GUILESS_MAIN(ProfileEndToEndTest)
#include "tst_profile_end_to_end.moc"

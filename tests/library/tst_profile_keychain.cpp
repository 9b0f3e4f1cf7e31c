/*
 * Signs a demo user in against a development server with a keychain-backed client store, deletes
 * the account through the profile view model, and checks that the secret service then holds no
 * item. initTestCase prepares what the test relies on: the home directory, the keyring, the server
 * and the extra certificate authority. The result is judged by counting items over D-Bus rather
 * than by reading the store back, so an item left under another key would be noticed too.
 */
#include "../auth/SignInRig.h"

#include "ClerkAuthSession.h"
#include "DevServerProcess.h"
#include "KeychainClientStore.h"
#include "ProfileViewModel.h"
#include "TestHome.h"
#include "WaitFor.h"
#include "WebProfileRepository.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

const QString service = QStringLiteral("app.tunora.Tunora.tests");

// Every item the secret service holds, in any collection, locked or not.
int secretItemCount()
{
    QDBusMessage search = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                         QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    // No attribute: every item matches.
    search << QVariant::fromValue(QMap<QString, QString>());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    // SearchItems answers with two lists of paths, the unlocked and the locked items. Another
    // shape or a D-Bus error gives -1, which fails both the check for more than 0 and the one for
    // exactly 0.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant &paths : reply.arguments())
        count += qdbus_cast<QList<QDBusObjectPath>>(paths).size();
    return count;
}

} // namespace

// A deleted account on a real secret service (gnome-keyring on the test's private bus): the
// stored sign-in leaves the keychain with it.
class ProfileKeychainTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    DevServerProcess m_server;

private Q_SLOTS:
    void initTestCase()
    {
        // Qt cannot marshal this map into a D-Bus message until its type is registered, so this
        // precedes the first search.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QVERIFY(m_home.isValid());
        useAsHome(m_home);
        QVERIFY(startTestKeyring());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        qputenv("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toUtf8());
    }

    void cleanupTestCase() { QCOMPARE(m_server.stop(), 0); }

    void deletionLeavesNoSecret()
    {
        SignInClient rig(m_server, std::make_shared<KeychainClientStore>(service));
        const ClerkSignIn signIn = test::waitFor(
            rig.client->signInWithPassword(QStringLiteral("ada"), QString::fromLatin1(DevServerProcess::demoPassword)));
        test::waitFor(rig.client->setActive(*signIn.createdSessionId));
        // Each attempt reads through a new store object, so the value comes from the keychain.
        // Without the wait, the deletion could run before there was anything to remove.
        QTRY_VERIFY_WITH_TIMEOUT(test::waitFor(KeychainClientStore(service).read()).has_value(), 30'000);
        // Shows that the search does see the stored item; otherwise a count of 0 later would prove
        // nothing.
        QVERIFY(secretItemCount() > 0);

        auto session = std::make_shared<ClerkAuthSession>(rig.client);
        WebProfileRepository repository(m_server.origin(), session, std::make_shared<URLSessionHTTPClient>());
        QCOMPARE(test::waitFor(repository.fetchSummary()).profile.clerkUserId, QStringLiteral("user_ada"));
        ProfileViewModel model;
        model.setClerk(rig.client.get());
        model.setEnvironmentRepository(&repository);
        // A spy records only signals emitted after it is built, so it has to precede the deletion.
        QSignalSpy deleted(rig.client.get(), &AuthClient::accountDeleted);

        test::waitFor(model.deleteAccountTask());

        QCOMPARE(deleted.size(), 1);
        QVERIFY(!rig.client->isSignedIn());
        // The removal is written in the background, after the writes before it.
        QTRY_COMPARE_WITH_TIMEOUT(secretItemCount(), 0, 30'000);
        SignInClient relaunch(m_server, std::make_shared<KeychainClientStore>(service));
        QVERIFY(!relaunch.client->isSignedIn());
    }
};

QTEST_GUILESS_MAIN(ProfileKeychainTest)
#include "tst_profile_keychain.moc"

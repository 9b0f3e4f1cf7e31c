#include "KeychainClientStore.h"
#include "SignInRig.h"
#include "TestHome.h"
#include "WaitFor.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

const QString service = QStringLiteral("app.tunora.Tunora.tests");
const QString password = QString::fromLatin1(DevServerProcess::demoPassword);

// Signs the client in with a seed account and makes the session active.
void signIn(ClerkClient &client)
{
    const ClerkSignIn signIn = test::waitFor(client.signInWithPassword(QStringLiteral("ada"), password));
    test::waitFor(client.setActive(*signIn.createdSessionId));
}

std::optional<QByteArray> storedBlob()
{
    KeychainClientStore store(service);
    return test::waitFor(store.read());
}

} // namespace

// The sign-in kept in a real secret service (gnome-keyring on the test's private bus), and the
// run without one. Run with "withoutSecretService" alone on a bus that has none.
class TestKeychain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        useAsHome(m_home);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        qputenv("TUNORA_EXTRA_CA_CERTS", m_server.certificateAuthorityPath().toUtf8());
    }

    void aRestartStartsSignedIn()
    {
        QVERIFY(startTestKeyring());

        QString token;
        {
            SignInClient first(m_server, std::make_shared<KeychainClientStore>(service));
            signIn(*first.client);
            QVERIFY(first.client->isSignedIn());
        }
        // The writes land one after the other; the last holds the active session.
        QTRY_VERIFY_WITH_TIMEOUT(storedBlob() && storedBlob()->contains("\"last_active_session_id\":\"sess_"), 30'000);
        token = QJsonDocument::fromJson(*storedBlob()).object().value("client_token").toString();
        QVERIFY(!token.isEmpty());

        SignInClient second(m_server, std::make_shared<KeychainClientStore>(service));
        QVERIFY(second.client->isSignedIn());
        QCOMPARE(second.client->userId(), QStringLiteral("user_ada"));
        QVERIFY(test::waitFor(second.client->sessionToken(std::chrono::seconds(10))).has_value());

        // Nothing of it lies in a plain file.
        for (QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
            QFile file(files.next());
            // The keyring daemon replaces its files by rename: one listed may be gone already.
            if (!file.open(QIODevice::ReadOnly)) {
                QVERIFY2(!file.exists(), qPrintable(file.fileName()));
                continue;
            }
            QVERIFY2(!file.readAll().contains(token.toLatin1()), qPrintable(file.fileName()));
        }

        // Signed out by the service (its client forgotten): the stored sign-in goes too.
        test::waitFor(second.client->signOut());
        QVERIFY(!second.client->isSignedIn());
        SignInClient third(m_server, std::make_shared<KeychainClientStore>(service));
        QVERIFY(!third.client->isSignedIn());
    }

    void withoutSecretService()
    {
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")))
            QSKIP("runs on a bus without a secret service");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No secret service to keep the sign-in in")));
        SignInClient first(m_server, std::make_shared<KeychainClientStore>(service));
        signIn(*first.client);
        QVERIFY(first.client->isSignedIn());
        QVERIFY(test::waitFor(first.client->sessionToken(std::chrono::seconds(10))).has_value());
        SignInClient second(m_server, std::make_shared<KeychainClientStore>(service));
        QVERIFY(!second.client->isSignedIn());
    }

private:
    QTemporaryDir m_home;
    DevServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"

/*
 * Tests how starts of one application find each other through a local socket: the first start
 * listens as primary, later ones become secondary, ask for its window and pass on sign-in
 * callbacks. Several cases create more than one SingleInstance in this process on a socket in a
 * temporary folder and watch the primary through signal spies. Signals arrive while the event loop
 * runs, so checks poll with QTRY_COMPARE and then wait briefly where a surplus signal would be an
 * error. The remaining cases cover URL recognition, the socket's path and permissions, and the
 * desktop entry that registers the callback scheme.
 */
#include "SignInCallback.h"
#include "ScopedEnvironmentVariable.h"
#include "SingleInstance.h"
#include "SkipMissing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tunora;

namespace {

// The capital T matters: QUrl lower-cases schemes, so a parsed callback carries app.tunora.tunora,
// and recognition has to match that against this spelling.
const QString applicationId = QStringLiteral("app.tunora.Tunora");

// Reads the first argument of each recorded signal as a URL, oldest first. The spy is left as it
// is, so QTRY_COMPARE can call this again and again while it waits.
QList<QUrl> received(const QSignalSpy &spy)
{
    QList<QUrl> urls;
    for (const QList<QVariant> &arguments : spy)
        urls.append(arguments.at(0).toUrl());
    return urls;
}

} // namespace

// One app per user: a second start asks the first for its window, hands it the sign-in callback
// and ends; nothing else gets through, whoever writes to the socket.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recognisesTheCallback_data();
    void recognisesTheCallback();
    void aSecondStartHandsTheCallbackToTheFirst();
    void everyLaterStartAsksForTheWindow_data();
    void everyLaterStartAsksForTheWindow();
    void theFirstInstanceReadsOnlyCallbacks();
    void aSocketLeftByADeadInstanceIsTakenOver();
    void theCheckerBringsARunningAppForwardAndStartsNone_data();
    void theCheckerBringsARunningAppForwardAndStartsNone();
    void theSocketIsTheUsersOwn();
    void desktopEntryRegistersTheCallbackScheme();
};

void SingleInstanceTest::recognisesTheCallback_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("callback");

    QTest::addRow("as configured") << "app.tunora.Tunora://callback" << true;
    QTest::addRow("with a query") << "app.tunora.Tunora://callback?code=abc&state=xyz" << true;
    QTest::addRow("lower-cased by the browser") << "app.tunora.tunora://callback?code=1" << true;
    QTest::addRow("with a path") << "app.tunora.tunora://callback/oauth?x=1" << true;
    QTest::addRow("host in capitals") << "app.tunora.tunora://CALLBACK" << true;
    QTest::addRow("another host") << "app.tunora.tunora://settings" << false;
    // Only the whole host counts: this one begins with the right word but is another host. The
    // longer scheme further down is the same trap, so a prefix comparison would fail both rows.
    QTest::addRow("a host that starts like it") << "app.tunora.tunora://callback.example.org/" << false;
    QTest::addRow("with user info") << "app.tunora.tunora://user@callback" << false;
    QTest::addRow("with a port") << "app.tunora.tunora://callback:8080" << false;
    // Without the two slashes, the word callback is the URL's path and its host is empty.
    QTest::addRow("no authority") << "app.tunora.tunora:callback" << false;
    QTest::addRow("another scheme") << "https://callback/" << false;
    QTest::addRow("a web page") << "https://evil.example.org/app.tunora.Tunora://callback" << false;
    QTest::addRow("a local file") << "file:///home/user/.ssh/id_rsa" << false;
    QTest::addRow("a script") << "javascript:alert(1)" << false;
    QTest::addRow("a longer scheme") << "app.tunora.tunoraX://callback" << false;
    QTest::addRow("empty") << "" << false;
}

void SingleInstanceTest::recognisesTheCallback()
{
    QFETCH(QString, url);
    QFETCH(bool, callback);
    QCOMPARE(SignInCallback::matches(QUrl(url), applicationId), callback);
    QCOMPARE(SignInCallback::inArguments({QStringLiteral("tunora"), url}, applicationId).size(), callback ? 1 : 0);
    // An empty application id accepts nothing, not even the well-formed callbacks.
    QVERIFY(!SignInCallback::matches(QUrl(url), QString()));
}

void SingleInstanceTest::aSecondStartHandsTheCallbackToTheFirst()
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("tunora.socket"));
    // Held by pointer so that the first instance can be destroyed halfway through, which frees the
    // socket path for the fourth start.
    auto first = std::make_unique<SingleInstance>(applicationId, socket);
    QCOMPARE(first->start({QStringLiteral("tunora")}), SingleInstance::Role::Primary);
    QVERIFY(first->isListening());
    QSignalSpy callbacks(first.get(), &SingleInstance::callbackReceived);

    // %2B is an encoded plus sign; comparing whole URLs below shows that the query survives the
    // trip through the socket unchanged.
    const QString callback = QStringLiteral("app.tunora.Tunora://callback?code=abc%2Bdef&state=1");
    SingleInstance second(applicationId, socket);
    QCOMPARE(second.start({QStringLiteral("tunora"), QStringLiteral("https://evil.example.org/"), callback,
                           QStringLiteral("--verbose"), QStringLiteral("file:///etc/passwd")}),
             SingleInstance::Role::Secondary);
    QVERIFY(!second.isListening());
    QTRY_COMPARE(callbacks.size(), 1);
    QCOMPARE(received(callbacks), QList<QUrl>{QUrl(callback)});

    // A start without an address hands on nothing: the running app is the one to use.
    SingleInstance third(applicationId, socket);
    QCOMPARE(third.start({QStringLiteral("tunora")}), SingleInstance::Role::Secondary);
    QTest::qWait(50);
    QCOMPARE(callbacks.size(), 1);

    // Once the first has ended, the next start takes its place.
    first.reset();
    SingleInstance fourth(applicationId, socket);
    QCOMPARE(fourth.start({callback}), SingleInstance::Role::Primary);
    QVERIFY(fourth.isListening());
}

void SingleInstanceTest::everyLaterStartAsksForTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("callbacks");

    const QString callback = QStringLiteral("app.tunora.Tunora://callback?code=1");
    // Twenty distinct callbacks, code=10 to code=119, since the loop index is appended to code=1.
    // Those past maximumUrlsPerStart are not expected to arrive, and the others keep their order.
    QStringList many{QStringLiteral("tunora")};
    QStringList handedOn;
    for (int i = 0; i < 20; ++i) {
        many << callback + QString::number(i);
        if (i < SingleInstance::maximumUrlsPerStart)
            handedOn << callback + QString::number(i);
    }

    QTest::addRow("from the launcher") << QStringList{QStringLiteral("tunora")} << QStringList{};
    QTest::addRow("with a callback") << QStringList{QStringLiteral("tunora"), callback} << QStringList{callback};
    QTest::addRow("with other addresses only")
        << QStringList{QStringLiteral("tunora"), QStringLiteral("https://evil.example.org/"),
                       QStringLiteral("file:///etc/passwd"), QStringLiteral("--verbose")}
        << QStringList{};
    // The filler alone is maximumUrlBytes long, so together with the callback before it the
    // address is over the limit whatever the constant's value. The address is dropped, but the
    // start still asks for the window.
    QTest::addRow("with a callback too long to be one")
        << QStringList{QStringLiteral("tunora"), callback + QString(SingleInstance::maximumUrlBytes, QLatin1Char('a'))}
        << QStringList{};
    QTest::addRow("with more callbacks than a start hands on") << many << handedOn;
}

void SingleInstanceTest::everyLaterStartAsksForTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, callbacks);

    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("tunora.socket"));
    SingleInstance first(applicationId, socket);
    QCOMPARE(first.start({QStringLiteral("tunora")}), SingleInstance::Role::Primary);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QSignalSpy handedOn(&first, &SingleInstance::callbackReceived);

    QList<QUrl> expected;
    for (const QString &url : callbacks)
        expected << QUrl(url);

    SingleInstance second(applicationId, socket);
    QCOMPARE(second.start(arguments), SingleInstance::Role::Secondary);
    // One activation per start, however many callbacks came with it: even the row with twenty
    // expects a single one.
    QTRY_COMPARE(activations.size(), 1);
    QTRY_COMPARE(received(handedOn), expected);
    // Both results are read again after the pause, since QTRY_COMPARE stops at the first match and
    // would miss a duplicate that arrives later.
    QTest::qWait(50);
    QCOMPARE(activations.size(), 1);
    QCOMPARE(received(handedOn), expected);

    // Each start asks again, also one that brings nothing.
    SingleInstance third(applicationId, socket);
    QCOMPARE(third.start({QStringLiteral("tunora")}), SingleInstance::Role::Secondary);
    QTRY_COMPARE(activations.size(), 2);
    QTest::qWait(50);
    QCOMPARE(activations.size(), 2);
    QCOMPARE(handedOn.size(), expected.size());
}

void SingleInstanceTest::theFirstInstanceReadsOnlyCallbacks()
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("tunora.socket"));
    SingleInstance first(applicationId, socket);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy callbacks(&first, &SingleInstance::callbackReceived);

    // Plays a peer that writes raw bytes to the socket. The listening instance lives in this
    // process, so the 50 ms wait, which runs the event loop, lets it accept and read before the
    // peer disconnects. A failing QVERIFY in here returns from the lambda only; the rest of the
    // test goes on.
    auto write = [&](const QByteArray &bytes) {
        QLocalSocket peer;
        peer.connectToServer(socket);
        QVERIFY(peer.waitForConnected(1000));
        peer.write(bytes);
        QVERIFY(peer.waitForBytesWritten(1000));
        QTest::qWait(50);
        peer.disconnectFromServer();
    };

    // Whatever a peer sends, only callback lines come out.
    write("https://evil.example.org/\napp.tunora.tunora://settings\napp.tunora.Tunora://callback?a=1\r\n"
          "not a url at all\n\n");
    // The callback was sent with a carriage return before the line feed and comes out without it.
    // The web address, the wrong host, the plain text and the empty line yield nothing.
    QTRY_COMPARE(received(callbacks), QList<QUrl>{QUrl(QStringLiteral("app.tunora.Tunora://callback?a=1"))});
    callbacks.clear();

    // Junk alone hands on nothing.
    write(QByteArray("\0", 1) + "\xff\xfe garbage\r\napp.tunora.Tunora://callback\x01\n"
          + "app.tunora.Tunora://callback?%zz\nhttps://callback/\n");
    // The junk includes a callback followed by a control character, one with the broken escape
    // %zz, and the right host under https. Its leading NUL needs an explicit length, as a plain
    // literal would end there.
    QTest::qWait(100);
    QCOMPARE(callbacks.size(), 0);

    // A line too long to be an address ends the peer, with what follows it.
    write("app.tunora.Tunora://callback?x=" + QByteArray(SingleInstance::maximumUrlBytes, 'a')
          + "\napp.tunora.Tunora://callback?b=2\n");
    // The second line is a proper callback, yet it is not delivered: the over-long line before it
    // ends reading from this peer altogether.
    QTest::qWait(100);
    QCOMPARE(callbacks.size(), 0);

    // At most so many addresses per start.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "app.tunora.Tunora://callback?n=" + QByteArray::number(i) + '\n';
    write(many);
    QTRY_COMPARE(callbacks.size(), SingleInstance::maximumUrlsPerStart);
    QTest::qWait(50);
    QCOMPARE(callbacks.size(), SingleInstance::maximumUrlsPerStart);
}

void SingleInstanceTest::aSocketLeftByADeadInstanceIsTakenOver()
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("tunora.socket"));
    {
        // A plain empty file stands in for the leftover socket: the path is taken, but nothing
        // answers there. The inner block closes the file before the instance starts.
        QFile stale(socket);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(applicationId, socket);
    QCOMPARE(instance.start({QStringLiteral("app.tunora.Tunora://callback")}), SingleInstance::Role::Primary);
    QVERIFY(instance.isListening());
}

void SingleInstanceTest::theCheckerBringsARunningAppForwardAndStartsNone_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("program");
    QTest::addRow("none running, asked in the process") << false << false;
    QTest::addRow("one running, asked in the process") << true << false;
    QTest::addRow("none running, asked by tunora-bring-to-front") << false << true;
    QTest::addRow("one running, asked by tunora-bring-to-front") << true << true;
}

// What tools/run.sh asks before it touches anything a running demo uses: a running app is brought
// forward with the callback, and when none runs, nothing takes its place.
void SingleInstanceTest::theCheckerBringsARunningAppForwardAndStartsNone()
{
    QFETCH(bool, running);
    QFETCH(bool, program);

    QTemporaryDir folder;
    // Has to be set before the default path is computed. The checker process inherits it, so both
    // sides arrive at the same socket inside the folder.
    const tunora::test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    const QString socket = SingleInstance::defaultSocketPath(applicationId);
    QVERIFY(socket.startsWith(folder.path()));
    std::optional<SingleInstance> first;
    std::optional<QSignalSpy> activations;
    std::optional<QSignalSpy> callbacks;
    if (running) {
        QCOMPARE(first.emplace(applicationId).start({QStringLiteral("tunora")}), SingleInstance::Role::Primary);
        activations.emplace(&*first, &SingleInstance::activationRequested);
        callbacks.emplace(&*first, &SingleInstance::callbackReceived);
    }

    const QString callback = QStringLiteral("app.tunora.Tunora://callback?code=7");
    bool found = false;
    if (program) {
        QProcess checker;
        checker.start(QStringLiteral(TUNORA_BRING_TO_FRONT), {callback});
        // waitForFinished blocks without running this thread's event loop, so the signals are
        // looked for only after the checker has ended.
        QVERIFY(checker.waitForFinished(-1));
        QCOMPARE(checker.exitStatus(), QProcess::NormalExit);
        // Exit code 0 says that an app was brought forward, 3 that none was running; the message
        // is printed in the first case only.
        QCOMPARE(checker.exitCode(), running ? 0 : 3);
        QCOMPARE(checker.readAllStandardOutput(),
                 running ? QByteArray("Tunora is already running; it was brought to the front.\n") : QByteArray());
        found = checker.exitCode() == 0;
    } else {
        found = SingleInstance(applicationId).activateRunning({QStringLiteral("tunora"), callback});
    }
    QCOMPARE(found, running);
    if (running) {
        QTRY_COMPARE(activations->size(), 1);
        QTRY_COMPARE(received(*callbacks), QList<QUrl>{QUrl(callback)});
        return;
    }
    // Nothing listens, and nothing is left in the folder for the next start to meet.
    QVERIFY(!QFile::exists(socket));
    // QDir::System is needed for sockets to be listed on Unix; AllEntries alone would overlook
    // one.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    SingleInstance next(applicationId);
    QCOMPARE(next.start({}), SingleInstance::Role::Primary);
}

void SingleInstanceTest::theSocketIsTheUsersOwn()
{
    const QString path = SingleInstance::defaultSocketPath(applicationId);
    QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')));
    QVERIFY(path.contains(applicationId));
    // The numeric user id stands between dots in the path, so two users sharing a folder still get
    // different sockets.
    QVERIFY(path.contains(QStringLiteral(".%1.").arg(::getuid())));

    // Without a session's own runtime folder, each display has its own socket.
    {
        const tunora::test::ScopedEnvironmentVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const tunora::test::ScopedEnvironmentVariable noWayland("WAYLAND_DISPLAY", std::nullopt);
        const tunora::test::ScopedEnvironmentVariable first("DISPLAY", QByteArray(":1"));
        const QString onFirst = SingleInstance::defaultSocketPath(applicationId);
        // In host/../:2 the five characters / . . / : each become an underscore, giving
        // host_____2, so a display name cannot lead the path into another folder.
        const tunora::test::ScopedEnvironmentVariable second("DISPLAY", QByteArray("host/../:2"));
        const QString onSecond = SingleInstance::defaultSocketPath(applicationId);
        QVERIFY(onFirst != onSecond);
        QVERIFY(onSecond.endsWith(QStringLiteral(".host_____2.socket")));
        QVERIFY(!onSecond.contains(QStringLiteral("..")));
    }

    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("tunora.socket"));
    SingleInstance instance(applicationId, socket);
    instance.start({});
    QVERIFY(instance.isListening());
    const QFile::Permissions permissions = QFile::permissions(socket);
    // Connecting to a Unix socket on Linux takes write permission, which the owner keeps while
    // group and others get neither read nor write.
    QVERIFY(permissions & QFile::WriteOwner);
    QVERIFY(!(permissions & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther)));
}

void SingleInstanceTest::desktopEntryRegistersTheCallbackScheme()
{
    QFile entry(QStringLiteral(TUNORA_DESKTOP_FILE));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(entry.readAll());
    // Taken from redirectUrl, so the entry is held to the scheme that sign-in really uses; QUrl
    // hands it out in lower case.
    const QString scheme = SignInCallback::redirectUrl(applicationId).scheme();
    QCOMPARE(scheme, QStringLiteral("app.tunora.tunora"));
    // The line breaks on both sides make these whole-line matches, so an entry with further types
    // or arguments on the same line fails.
    QVERIFY(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/%1;\n").arg(scheme)));
    QVERIFY(text.contains(QStringLiteral("\nExec=tunora %u\n")));
    QVERIFY(QFileInfo(entry).fileName() == applicationId + QStringLiteral(".desktop"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        TUNORA_SKIP_MISSING("desktop-file-validate is not installed (package desktop-file-utils)");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {entry.fileName()});
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"

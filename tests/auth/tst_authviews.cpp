#include "ClerkAuthSession.h"
#include "QmlHarness.h"
#include "ScriptedAuthClient.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

const ClerkUser ada{QStringLiteral("user_ada"), QStringLiteral("Ada"), QStringLiteral("Uwase"), QStringLiteral("ada"),
                    std::nullopt, QStringLiteral("ada@tunora.test")};

} // namespace

// The account button, the account sheet and the playback sheet as the user sees them.
class TestAuthViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_warnings.emplace();
        m_harness = std::make_unique<QmlHarness>();
    }

    void cleanup()
    {
        m_harness.reset();
        const QStringList warnings = m_warnings->take();
        m_warnings.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void accountButton_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("tooltip");
        QTest::addRow("guest") << false << QString() << false << "Log In" << "Sign In";
        QTest::addRow("signed in, picture") << true << "https://img.example.org/a.jpg" << true << "Profile" << "Profile & Account";
        QTest::addRow("signed in, no picture") << true << QString() << false << "Profile" << "Profile & Account";
        QTest::addRow("signed in, unusable picture") << true << "not an address" << false << "Profile" << "Profile & Account";
    }

    void accountButton()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, imageUrl);
        QFETCH(bool, avatar);
        QFETCH(QString, pill);
        QFETCH(QString, tooltip);
        QQuickItem *root = m_harness->show(QStringLiteral("MacRootView"), {{"isSignedIn", signedIn}, {"userImageUrl", imageUrl}},
                                           {1180, 720});
        QVERIFY(root);
        QQuickItem *button = findItem(root, QStringLiteral("accountButton"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->property("showsAvatar").toBool(), avatar);
        QCOMPARE(findItem(root, QStringLiteral("accountAvatar"))->isVisible(), avatar);
        QCOMPARE(findItem(root, QStringLiteral("accountPillText"))->property("text").toString(), pill);
        QCOMPARE(QQmlProperty::read(button, QStringLiteral("ToolTip.text"), qmlContext(button)).toString(), tooltip);
        QSignalSpy requested(root, SIGNAL(accountRequested()));
        button->forceActiveFocus();
        QTest::keyClick(&m_harness->window(), Qt::Key_Space);
        QTest::keyClick(&m_harness->window(), Qt::Key_Return);
        QCOMPARE(requested.size(), 2);
    }

    void sheets_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QVariant>("contextMessage");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("text");
        QTest::addRow("account sheet") << false << QVariant() << "subtitle"
                                       << "Sign in to save favorites, keep your queue, and get music picked for you.";
        QTest::addRow("playback sheet") << false << QVariant(QStringLiteral("Sign in to unlock full-song playback. Guests can listen to previews."))
                                        << "subtitle" << "Sign in to unlock full-song playback. Guests can listen to previews.";
        QTest::addRow("signed in") << true << QVariant() << "profileName" << "Ada Uwase";
    }

    void sheets()
    {
        QFETCH(bool, signedIn);
        QFETCH(QVariant, contextMessage);
        QFETCH(QString, shows);
        QFETCH(QString, text);
        auto client = std::make_shared<ScriptedAuthClient>();
        if (signedIn)
            client->setUser(ada);
        ClerkAuthSession session(client);
        QQmlComponent component(&m_harness->engine());
        component.setData("import QtQuick\nimport Tunora.Auth\nimport Tunora.Shell\n"
                          "Rectangle {\n color: AppPalette.background\n required property QtObject session\n"
                          " property var message\n property alias sheet: sheet\n"
                          " AccountSheet { id: sheet; authSession: session; contextMessage: message }\n}\n", QUrl());
        QQuickItem *root = m_harness->create(component, {{"session", QVariant::fromValue<QObject *>(&session)},
                                                         {"message", contextMessage}}, {900, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *sheet = root->property("sheet").value<QObject *>();
        QVERIFY(!session.isAuthenticationPresented());
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(session.isAuthenticationPresented());
        auto *popupItem = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(popupItem);
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = findItem(popupItem, shows)));
        QCOMPARE(shown->property("text").toString(), text);
        QVERIFY(sheet->property("width").toReal() >= (signedIn ? 500 : 480));
        QVERIFY(sheet->property("height").toReal() >= (signedIn ? 600 : 560));

        const QImage picture = m_harness->window().grabWindow();
        QVERIFY2(countPixelsUnlike(picture, QColor(22, 21, 26)) > 2000, "the sheet is blank");

        // Escape closes it when nothing runs, and the flag follows.
        QTest::keyClick(&m_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_VERIFY(!session.isAuthenticationPresented());
    }

private:
    std::optional<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
};

QTEST_MAIN(TestAuthViews)
#include "tst_authviews.moc"

/*
 * Presses controls of the library's pages from outside, over D-Bus, and compares what changed. The
 * first test function connects to the accessibility bus, and `press` uses that connection for the
 * rest. The profile test records calls and the dialog's visibility before and after a press and
 * compares the difference; the notice test counts on properties of its QML root. The bus works
 * asynchronously, so effects are waited for rather than read at once.
 */
#include "AtspiBus.h"
#include "FactChanges.h"
#include "ProfileViewModel.h"
#include "QmlHarness.h"
#include "ScriptedProfileServices.h"
#include "SkipMissing.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

// Voice control, switch access and a screen reader's "activate" press through the accessibility
// bus's Action interface: the profile's account controls, its deletion dialog and the notice of
// a failed like do on Press what a click does.
class LibraryViewsAtspiTest : public QObject {
    Q_OBJECT

    QString m_address;
    // Optional because the address is known only once initTestCase has run and a QDBusConnection
    // cannot be made without a name. `press` dereferences it, so it must be filled before a
    // control is pressed.
    std::optional<QDBusConnection> m_bus;

    // Presses `item` through the bus; false when the bus has no Press for it.
    bool press(QQuickItem *item)
    {
        AtspiReader reader(*m_bus);
        const auto object = reader.objectFor(item);
        // An item the bus does not know and a Press that is turned down both give false, so a test
        // fails at the press and not later at a missing effect.
        return object && reader.doAction(*object, QStringLiteral("Press"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt D-Bus has to know the custom types before it can read messages that contain them, so
        // this comes before the connection.
        registerAtspiTypes();
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    void profileControlsTakePress_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("changes");
        // A plus marks a fact that is new after the press, a minus one that is gone, with "; "
        // between them. Cancel gives just "-asks to delete": the dialog closes and no service is
        // called.
        QTest::newRow("the news e-mails switch") << "newsletterToggle" << "+updateNewsEmailPreference false profile";
        QTest::newRow("the deletion's Cancel") << "cancelButton" << "-asks to delete";
        QTest::newRow("the deletion's Delete") << "confirmDeleteButton" << "+deleteUser; +signOut; -asks to delete";
    }

    void profileControlsTakePress()
    {
        QFETCH(QString, control);
        QFETCH(QString, changes);
        QmlHarness harness;
        ScriptedAccount account;
        account.setUser(ClerkUser{"user_ada", "Ada", "Uwase", "ada", "", "ada@tunora.test"});
        ScriptedProfileRepository repository;
        // The preference starts switched on, so pressing the switch asks for false.
        repository.preference = {true, true, "synced", {}};
        QQmlComponent component(&harness.engine());
        component.setData("import Tunora.Library\nProfileView {}", QUrl());
        QQuickItem *root = harness.create(component, {{"clerk", QVariant::fromValue<QObject *>(&account)},
                                                      {"environmentRepository", QVariant::fromValue<QObject *>(&repository)}},
                                          {520, 720});
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        auto *model = root->property("model").value<ProfileViewModel *>();
        QVERIFY(model);
        model->selectTab(ProfileViewModel::Account);
        // Waited for in the dialog's rows too, so that the account tab is ready before the facts
        // are first recorded.
        QTRY_VERIFY(findItem(root, QStringLiteral("newsletterToggle"))->isEnabled());
        auto *confirmation = root->findChild<QObject *>(QStringLiteral("deleteConfirmation"));
        QVERIFY(confirmation);
        if (control != u"newsletterToggle") {
            // Set before the dialog opens, since Delete must be enabled by the time it is looked
            // for below.
            model->setDeleteText(QStringLiteral("DELETE"));
            model->setShowDeleteConfirm(true);
            // A popup is visible from the start of its opening but `opened` only at the end, so a
            // press cannot land halfway.
            QTRY_VERIFY(confirmation->property("opened").toBool());
        }
        // Account calls come first, then the repository's, then the dialog while it is visible.
        // Closing the dialog therefore shows up as a fact that is gone.
        const auto facts = [&] {
            QStringList said = account.calls + repository.calls;
            if (confirmation->property("visible").toBool())
                said.append(QStringLiteral("asks to delete"));
            return said;
        };
        QQuickItem *pressed = nullptr;
        // Searched from the window's content item and not from the page, because an open popup's
        // items lie in the window's overlay, outside the page's own tree.
        QTRY_VERIFY((pressed = findItem(harness.window().contentItem(), control)) && pressed->isVisible() && pressed->isEnabled());
        const QStringList before = facts();
        QVERIFY(press(pressed));
        // The outcome of the wait is dropped on purpose: after a timeout the comparison below
        // prints the actual changes, which says more than a bare false.
        static_cast<void>(QTest::qWaitFor([&] { return factChanges(before, facts()) == changes; }));
        QCOMPARE(factChanges(before, facts()), changes);
    }

    void aFailedLikesNoticeTakesPress_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("signIns");
        QTest::newRow("Sign In") << "libraryFailureSignIn" << 1;
        QTest::newRow("Dismiss") << "libraryFailureDismiss" << 0;
    }

    void aFailedLikesNoticeTakesPress()
    {
        QFETCH(QString, control);
        QFETCH(int, signIns);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        // The library's answer as the notice reads it: a refused session, to be dismissed.
        component.setData("import QtQuick\nimport Tunora.Library\n"
                          "Item {\n    id: root\n    property int signIns: 0\n    property int dismissed: 0\n"
                          "    LibraryFailureNotice {\n        onSignInRequested: root.signIns += 1\n"
                          "        controller: QtObject {\n"
                          "            property string failureText: \"Couldn't like the song. Your session has ended; sign in again.\"\n"
                          "            property bool failureAsksSignIn: true\n"
                          "            function dismissFailure() { root.dismissed += 1; failureText = \"\" }\n"
                          "        }\n    }\n}\n",
                          QUrl());
        QQuickItem *root = harness.create(component, {}, {700, 120});
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        QQuickItem *pressed = nullptr;
        QTRY_VERIFY((pressed = findItem(root, control)) && pressed->isVisible());
        QVERIFY(press(pressed));
        // Expected for both buttons: Sign In dismisses the notice as well as asking for sign-in,
        // so its row ends with one of each and Dismiss with 1 and 0.
        QTRY_COMPARE(root->property("dismissed").toInt(), 1);
        QCOMPARE(root->property("signIns").toInt(), signIns);
        QVERIFY(!findItem(root, QStringLiteral("libraryFailureNotice"))->isVisible());
    }
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Built after the variable is set. QTEST_MAIN would construct the application with no place to
    // do that first, hence the main written by hand.
    QGuiApplication application(argc, argv);
    LibraryViewsAtspiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_libraryviews_atspi.moc"

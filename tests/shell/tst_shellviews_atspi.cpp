#include "AccessibleTree.h"
#include "AtspiBus.h"
#include "QmlHarness.h"
#include "SkipMissing.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// AT-SPI's state numbers.
constexpr int checkedState = 4;
constexpr uint radioButtonRole = 44;
constexpr int showingState = 25;

const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");

// A scrolling list of the shell's buttons, as the sidebar is one, and a row of the chips the song,
// news and search pages choose with.
const QByteArray page = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
Item {
    id: page
    width: 400; height: 300
    property string chosen: "Newest"
    property int pressed: 0
    // What the logged button set off, in order.
    property var heard: []
    Flickable {
        objectName: "scroller"
        y: 50; width: 300; height: 200
        clip: true
        contentHeight: 1000
        Column {
            y: 100
            Repeater {
                model: 4
                PlainButton {
                    required property int index
                    objectName: "row" + index
                    width: 200; height: 40
                    accessibleName: "Row " + index
                    onClicked: ++page.pressed
                }
            }
        }
    }
    Repeater {
        model: [false, true]
        PlainButton {
            required property bool modelData
            required property int index
            objectName: modelData ? "checkable" : "plain"
            x: 320; y: 50 + 40 * index; width: 60; height: 30
            accessibleName: objectName
            checkable: modelData
            onPressed: page.heard.push("pressed " + down)
            onReleased: page.heard.push("released " + down)
            onToggled: page.heard.push("toggled " + checked)
            onClicked: page.heard.push("clicked")
        }
    }
    Row {
        y: 260
        Repeater {
            model: ["Newest", "Popular"]
            ChoiceChip {
                required property string modelData
                objectName: "chip:" + modelData
                width: 100; height: 30
                text: modelData
                chosen: page.chosen === modelData
                onClicked: page.chosen = modelData
            }
        }
    }
}
)";

} // namespace

// What a screen reader, a magnifier and voice control meet of the shell's controls, read and
// driven through the accessibility bus.
class ShellViewsAtspiTest : public QObject {
    Q_OBJECT

    QString m_address;
    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<QmlHarness> m_harness;

    QQuickItem *showPage()
    {
        m_harness = std::make_unique<QmlHarness>();
        QQmlComponent component(&m_harness->engine());
        component.setData(page, QUrl());
        QQuickItem *root = m_harness->create(component, {}, {400, 300});
        if (!root)
            qWarning().noquote() << component.errorString();
        return root;
    }

    // The item's object on the bus.
    std::optional<AtspiObject> objectOf(AtspiReader &reader, QQuickItem *item)
    {
        // Asked for after the bus call, which runs the event loop.
        const auto application = reader.application();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        if (!application || !accessible)
            return std::nullopt;
        return AtspiReader::objectOf(*application, QAccessible::uniqueId(accessible));
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAtspiTypes();
        m_address = accessibilityBusAddress();
        if (m_address.isEmpty())
            TUNORA_SKIP_MISSING("No accessibility bus in this session (at-spi2-core).");
        m_bus.emplace(QDBusConnection::connectToBus(m_address, QStringLiteral("atspi-reader")));
        QVERIFY(m_bus->isConnected());
    }

    void cleanup() { m_harness.reset(); }

    // A row first read while scrolled out of its list: a reader keeps the interfaces it saw then,
    // so the row must already offer its box (off screen) to be followed and focused once back.
    void aRowReadWhileScrolledOutKeepsItsBox()
    {
        QQuickItem *root = showPage();
        QVERIFY(root);
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *scroller = findItem(root, QStringLiteral("scroller"));
        QQuickItem *row = findItem(root, QStringLiteral("row1"));
        QVERIFY(scroller && row);
        scroller->setProperty("contentY", 500);
        AtspiReader reader(*m_bus);
        const auto said = objectOf(reader, row);
        QVERIFY(said);
        QCOMPARE(reader.name(*said), QStringLiteral("Row 1"));
        const QStringList interfaces = reader.interfaces(*said);
        QVERIFY2(interfaces.contains(componentInterface), qPrintable(interfaces.join(u", ")));
        const auto outStates = reader.states(*said);
        QVERIFY(outStates);
        QVERIFY(!AtspiReader::hasState(*outStates, showingState));
        const auto outBox = reader.extents(*said);
        QVERIFY(outBox && !outBox->isEmpty());
        QVERIFY2(!outBox->intersects(window.screen()->virtualGeometry()), qPrintable(QDebug::toString(*outBox)));

        // Back in view: its box is where it shows, and the reader's focus request lands on it.
        scroller->setProperty("contentY", 0);
        const QRect shown(window.mapToGlobal(row->mapToScene(QPointF(0, 0)).toPoint()), row->size().toSize());
        const auto inBox = reader.extents(*said);
        QVERIFY(inBox);
        QCOMPARE(*inBox, shown);
        const auto inStates = reader.states(*said);
        QVERIFY(inStates && AtspiReader::hasState(*inStates, showingState));
        QVERIFY(!row->hasActiveFocus());
        QVERIFY(reader.ask(*said, componentInterface, QStringLiteral("GrabFocus")));
        QTRY_VERIFY(row->hasActiveFocus());
    }

    // The Action interface's Press does what Space does.
    void pressActsAsSpaceDoes()
    {
        QQuickItem *root = showPage();
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        AtspiReader reader(*m_bus);
        const auto row = objectOf(reader, findItem(root, QStringLiteral("row0")));
        QVERIFY(row);
        QVERIFY(reader.doAction(*row, QStringLiteral("Press")));
        QTRY_COMPARE(root->property("pressed").toInt(), 1);
        // A disabled button does nothing; the bridge answers once the press has run.
        findItem(root, QStringLiteral("row0"))->setEnabled(false);
        reader.doAction(*row, QStringLiteral("Press"));
        QVERIFY(reader.doAction(*objectOf(reader, findItem(root, QStringLiteral("row1"))), QStringLiteral("Press")));
        QCOMPARE(root->property("pressed").toInt(), 2);
    }

    // Press, as voice control and switch access give it, is what a click is: the same signals in
    // the same order, for a button that can be checked too. It is offered once.
    void pressIsAClick_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("checkable");
        for (const bool checkable : {false, true}) {
            for (const char *way : {"click", "Space", "Press"})
                QTest::addRow("%s, %s", way, checkable ? "checkable" : "plain") << QString::fromLatin1(way) << checkable;
        }
    }

    void pressIsAClick()
    {
        QFETCH(QString, way);
        QFETCH(bool, checkable);
        QQuickItem *root = showPage();
        QVERIFY(root);
        QQuickWindow &window = m_harness->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *button = findItem(root, checkable ? QStringLiteral("checkable") : QStringLiteral("plain"));
        QVERIFY(button);
        AtspiReader reader(*m_bus);
        const auto said = objectOf(reader, button);
        QVERIFY(said);
        const QStringList actions = reader.actionNames(*said);
        QVERIFY2(actions.count(QStringLiteral("Press")) == 1 && actions.contains(QStringLiteral("SetFocus")),
                 qPrintable(actions.join(u", ")));
        if (way == u"click") {
            QTest::mouseClick(&window, Qt::LeftButton, {}, button->mapToScene(QPointF(30, 15)).toPoint());
        } else if (way == u"Space") {
            button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&window, Qt::Key_Space);
        } else {
            QVERIFY(reader.doAction(*said, QStringLiteral("Press")));
        }
        QTRY_VERIFY(root->property("heard").toStringList().contains(QStringLiteral("clicked")));
        QStringList clicked{QStringLiteral("pressed true"), QStringLiteral("released false"), QStringLiteral("clicked")};
        if (checkable)
            clicked.insert(1, QStringLiteral("toggled true"));
        QCOMPARE(root->property("heard").toStringList(), clicked);
    }

    // A chip says it is one of a choice, and which is the chosen one, so a reader says "selected"
    // or "not selected"; choosing another moves that. Qt 6.4's bridge sends no checkable state:
    // the role carries it.
    void chipsSayTheyCanBeChosen()
    {
        QQuickItem *root = showPage();
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
        AtspiReader reader(*m_bus);
        QQuickItem *newestChip = findItem(root, QStringLiteral("chip:Newest"));
        const auto newest = objectOf(reader, newestChip);
        const auto popular = objectOf(reader, findItem(root, QStringLiteral("chip:Popular")));
        QVERIFY(newest && popular);
        for (const AtspiObject &chip : {*newest, *popular}) {
            const auto role = reader.call(chip, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
            QVERIFY(role && !role->arguments().isEmpty());
            QCOMPARE(role->arguments().constFirst().toUInt(), radioButtonRole);
        }
        QVERIFY(QAccessible::queryAccessibleInterface(newestChip)->state().checkable);
        const auto chosenIs = [&](bool newestChosen) {
            const auto first = reader.states(*newest);
            const auto second = reader.states(*popular);
            return first && second && AtspiReader::hasState(*first, checkedState) == newestChosen
                && AtspiReader::hasState(*second, checkedState) == !newestChosen;
        };
        QVERIFY(chosenIs(true));
        QVERIFY(reader.doAction(*popular, QStringLiteral("Press")));
        QTRY_COMPARE(root->property("chosen").toString(), QStringLiteral("Popular"));
        QVERIFY(chosenIs(false));
    }

    // Each of the app's own button components, the ones every view builds its buttons on (see
    // tst_buttonkinds), does on the Action interface's Press what a click does, and on Toggle where
    // it offers one (a screen reader may take either as the control's action); so does the Retry
    // of every page that failed to load. Each action is offered once.
    void everyButtonComponentTakesPress_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");

        const QStringList clicked{"clicked"};
        QTest::newRow("PlainButton") << QByteArray("PlainButton { text: \"Go\"; onClicked: page.note(\"clicked\") }") << "Go" << clicked;
        QTest::newRow("PushButton") << QByteArray("PushButton { text: \"Go\"; onClicked: page.note(\"clicked\") }") << "Go" << clicked;
        QTest::newRow("PlainTab") << QByteArray("PlainTab { text: \"Go\"; active: false; onClicked: page.note(\"clicked\") }")
                                  << "Go" << clicked;
        QTest::newRow("ChoiceChip") << QByteArray("ChoiceChip { text: \"Go\"; onClicked: page.note(\"clicked\") }") << "Go" << clicked;
        QTest::newRow("SwipeRow") << QByteArray("SwipeRow { text: \"Go\"; onClicked: page.note(\"clicked\") }") << "Go" << clicked;
        const QStringList flipped{"toggled true", "clicked"};
        QTest::newRow("PlainSwitch") << QByteArray("PlainSwitch { text: \"Go\"; onToggled: page.note(\"toggled \" + checked); "
                                                   "onClicked: page.note(\"clicked\") }")
                                     << "Go" << flipped;
        QTest::newRow("PlainCheckBox") << QByteArray("PlainCheckBox { text: \"Go\"; onToggled: page.note(\"toggled \" + checked); "
                                                     "onClicked: page.note(\"clicked\") }")
                                       << "Go" << flipped;
        QTest::newRow("PlainMenuItem, in an open menu")
            << QByteArray("Menu { id: menu; visible: true; onClosed: page.note(\"closed\")\n"
                          "    PlainMenuItem { text: \"Go\"; onTriggered: page.note(\"triggered\") } }")
            << "Go" << QStringList{"triggered", "closed"};
        QTest::newRow("ErrorStateView's Try Again")
            << QByteArray("ErrorStateView { anchors.fill: parent; message: \"Offline\"; onRetry: page.note(\"retried\") }")
            << "Try Again" << QStringList{"retried"};
    }

    void everyButtonComponentTakesPress()
    {
        QFETCH(QByteArray, control);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        // Each action on a control of its own: a menu item's Press closes its menu.
        QStringList actions{QStringLiteral("Press")};
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const QString action = actions.at(i);
            m_harness = std::make_unique<QmlHarness>();
            QQmlComponent component(&m_harness->engine());
            component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tunora.Shell\n"
                              "Item {\n    id: page\n    property var said: []\n"
                              "    function note(what) { said = said.concat([what]) }\n    "
                                  + control + "\n}\n",
                              QUrl());
            QQuickItem *root = m_harness->create(component, {}, {300, 300});
            QVERIFY2(root, qPrintable(component.errorString()));
            QVERIFY(QTest::qWaitForWindowExposed(&m_harness->window()));
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = buttonNamed(m_harness->window().contentItem(), name)));
            AtspiReader reader(*m_bus);
            const auto said = objectOf(reader, button);
            QVERIFY(said);
            QCOMPARE(reader.name(*said), name);
            const QStringList offered = reader.actionNames(*said);
            for (const QString &each : offered)
                QVERIFY2(offered.count(each) == 1, qPrintable(offered.join(u", ")));
            if (i == 0 && offered.contains(QStringLiteral("Toggle")))
                actions.append(QStringLiteral("Toggle"));
            QVERIFY2(reader.doAction(*said, action), qPrintable(action));
            QTRY_COMPARE(root->property("said").toStringList(), expected);
        }
    }
};

int main(int argc, char *argv[])
{
    // The bridge to the accessibility bus starts with the application only when asked to, or
    // when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication application(argc, argv);
    ShellViewsAtspiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellviews_atspi.moc"

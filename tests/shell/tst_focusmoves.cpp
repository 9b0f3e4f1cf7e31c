// Where the focus goes when a page opens while it loads, as assistive technology hears of it.
#include "FocusEventLog.h"
#include "FocusMoves.h"
#include "QmlHarness.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)

using namespace tunora;
using namespace tunora::test;

namespace {

// A page that loads until `loaded`, or ends offline (`offline`): its loading label (or none) stands
// in for its one control, or its offline notice for the content it cannot show. `boxHidden` hides
// what holds the loading label, as a page that swaps its scrolling content for the notice does.
const QByteArray page = R"(
import QtQuick
import Tunora.Shell
Item {
    id: root
    width: 400; height: 300
    property bool loaded: false
    property bool offline: false
    property bool boxHidden: false
    property string label: "Loading page…"
    Item {
        objectName: "scope"
        anchors.fill: parent
        Item {
            anchors.fill: parent
            visible: !root.boxHidden
            LoadingStateView {
                objectName: "standIn"
                active: !root.loaded && !root.offline
                anchors.fill: parent
                label: root.label
            }
        }
        Item {
            objectName: "offline"
            readonly property bool standsInForContent: true
            anchors.fill: parent
            visible: root.offline
            Accessible.role: Accessible.StaticText
            Accessible.name: "Offline, nothing to show"
            Accessible.focusable: true
        }
        PlainButton {
            objectName: "first"
            visible: root.loaded
            width: 100; height: 30
            text: "First control"
        }
    }
    PlainButton {
        objectName: "outside"
        y: 200; width: 100; height: 30
        text: "Outside"
    }
}
)";

} // namespace

class FocusMovesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLoadingPageIsHeardAsLoadingThenAsItsFirstControl_data()
    {
        QTest::addColumn<QString>("label");
        // Whether the user moves the focus out of the page while it loads.
        QTest::addColumn<bool>("userMoves");
        // How the load ends: "loaded", "offline", or "offline" with the label's box hidden.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("focusedAtEnd");
        QTest::addRow("labelled") << "Loading page…" << false << "loaded" << QStringList{"Loading page…", "First control"}
                                  << "first";
        QTest::addRow("labelled, the user moves on") << "Loading page…" << true << "loaded"
                                                     << QStringList{"Loading page…", "Outside"} << "outside";
        // A loading state without words names nothing: the focus waits on the page itself, which
        // is not heard here (the window's root stands for it).
        QTest::addRow("no label") << "" << false << "loaded" << QStringList{"First control"} << "first";
        // Ended offline, with no control: what says so takes the focus from the loading label.
        QTest::addRow("labelled, ends offline") << "Loading page…" << false << "offline"
                                                << QStringList{"Loading page…", "Offline, nothing to show"} << "offline";
        QTest::addRow("labelled, ends offline with its box hidden")
            << "Loading page…" << false << "offline, box hidden" << QStringList{"Loading page…", "Offline, nothing to show"}
            << "offline";
        QTest::addRow("labelled, ends offline, the user moves on")
            << "Loading page…" << true << "offline" << QStringList{"Loading page…", "Outside"} << "outside";
    }

    // A page opened while it loads gives the focus to what says it is loading, which keeps it
    // until the first control shows, or the offline notice, and then hands it on: each heard once,
    // nothing between.
    void aLoadingPageIsHeardAsLoadingThenAsItsFirstControl()
    {
        QFETCH(QString, label);
        QFETCH(bool, userMoves);
        QFETCH(QString, ending);
        QFETCH(QStringList, heard);
        QFETCH(QString, focusedAtEnd);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        component.setData(page, QUrl());
        QQuickItem *root = harness.create(component, {{QStringLiteral("label"), label}}, {400, 300});
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&harness.window()));
        QQuickItem *scope = findItem(root, QStringLiteral("scope"));
        QVERIFY(scope);

        FocusEventLog log;
        FocusMoves::shared().enter(scope, Qt::TabFocusReason);
        if (userMoves)
            findItem(root, QStringLiteral("outside"))->forceActiveFocus(Qt::TabFocusReason);
        if (ending == u"loaded") {
            QVERIFY(root->setProperty("loaded", true));
        } else {
            QVERIFY(root->setProperty("boxHidden", ending.contains(u"box hidden")));
            QVERIFY(root->setProperty("offline", true));
        }
        QQuickItem *expected = findItem(root, focusedAtEnd);
        QTRY_COMPARE(harness.window().activeFocusItem(), expected);
        QVERIFY2(log.names() == heard, qPrintable(log.describe()));
        // The loading label, without the focus, is gone.
        QVERIFY(!findItem(root, QStringLiteral("standIn"))->isVisible());
    }
};

QTEST_MAIN(FocusMovesTest)
#include "tst_focusmoves.moc"

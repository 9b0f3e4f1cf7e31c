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

// A page that loads until `loaded`: its loading label (or none) stands in for its one control.
const QByteArray page = R"(
import QtQuick
import Tunora.Shell
Item {
    id: root
    width: 400; height: 300
    property bool loaded: false
    property string label: "Loading page…"
    Item {
        objectName: "scope"
        anchors.fill: parent
        LoadingStateView {
            objectName: "standIn"
            readonly property bool loading: !root.loaded
            anchors.fill: parent
            label: root.label
            visible: loading || holdsFocus
            opacity: loading ? 1 : 0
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
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("focusedAtEnd");
        QTest::addRow("labelled") << "Loading page…" << false << QStringList{"Loading page…", "First control"} << "first";
        QTest::addRow("labelled, the user moves on") << "Loading page…" << true
                                                     << QStringList{"Loading page…", "Outside"} << "outside";
        // A loading state without words names nothing: the focus waits on the page itself, which
        // is not heard here (the window's root stands for it).
        QTest::addRow("no label") << "" << false << QStringList{"First control"} << "first";
    }

    // A page opened while it loads gives the focus to what says it is loading, which keeps it
    // until the first control shows and then hands it on: each heard once, nothing between.
    void aLoadingPageIsHeardAsLoadingThenAsItsFirstControl()
    {
        QFETCH(QString, label);
        QFETCH(bool, userMoves);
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
        QVERIFY(root->setProperty("loaded", true));
        QQuickItem *expected = findItem(root, focusedAtEnd);
        QTRY_COMPARE(harness.window().activeFocusItem(), expected);
        QVERIFY2(log.names() == heard, qPrintable(log.describe()));
        // The loading label, without the focus, is gone.
        QVERIFY(!findItem(root, QStringLiteral("standIn"))->isVisible());
    }
};

QTEST_MAIN(FocusMovesTest)
#include "tst_focusmoves.moc"

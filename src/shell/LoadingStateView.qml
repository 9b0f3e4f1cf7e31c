import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// A page that is loading: a spinner labelled "Loading Tunora…", centred in at least 220 points.
// A page whose placeholder has no words passes an empty label, and its own tint.
//
// With a label it is what a screen reader hears of the page until its content comes: a page
// opened takes the focus here while it has no control yet (FocusMoves.enter), and hands it on to
// its first control once that shows, or to what says why there is none (an offline notice). A
// page says when it loads with `active`; once done, it stays shown, unseen, while it holds the
// focus: hidden at once, it would drop the focus onto the page's unnamed pane on the way.
Item {
    id: loadingState

    property string label: "Loading Tunora…"
    property color tint: AppPalette.secondaryText
    property color labelColor: AppPalette.secondaryText

    // Whether the page is loading.
    property bool active: true
    readonly property bool standsInForContent: label.length > 0 && active
    readonly property bool holdsFocus: activeFocus

    visible: active || holdsFocus
    opacity: active ? 1 : 0

    Layout.fillWidth: true
    Layout.minimumHeight: 220
    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(220, content.implicitHeight)

    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Accessible.focusable: label.length > 0
    Accessible.ignored: label.length === 0

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 10

        BusyIndicator {
            objectName: "loadingIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: 32
            implicitHeight: 32
            running: loadingState.visible
            palette.dark: loadingState.tint
            // The label says it for the spinner.
            Accessible.ignored: true
        }

        Text {
            objectName: "loadingLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: loadingState.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: loadingState.labelColor
            Accessible.ignored: true
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// A page that is loading: a spinner labelled "Loading Tunora…", centred in at least 220 points.
// A page whose placeholder has no words passes an empty label, and its own tint.
Item {
    id: loadingState

    property string label: "Loading Tunora…"
    property color tint: AppPalette.secondaryText

    Layout.fillWidth: true
    Layout.minimumHeight: 220
    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(220, content.implicitHeight)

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
        }

        Text {
            objectName: "loadingLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: loadingState.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: AppPalette.secondaryText
        }
    }
}

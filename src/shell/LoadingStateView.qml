import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell

// A page that is loading: a spinner labelled "Loading Tunora…", centred in at least 220 points.
Item {
    id: loadingState

    Layout.fillWidth: true
    Layout.minimumHeight: 220
    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(220, content.implicitHeight)

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 10

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: 32
            implicitHeight: 32
            running: loadingState.visible
            palette.dark: AppPalette.secondaryText
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading Tunora…"
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: AppPalette.secondaryText
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// The whole-page offline notice, in place of content that needs the network.
Rectangle {
    id: page
    objectName: "offlinePageView"

    // Shown under the title as it is given.
    required property string message

    // Without a control, it takes the focus from a loading label when a load ends offline.
    readonly property bool standsInForContent: true

    color: AppPalette.background
    Accessible.role: Accessible.StaticText
    Accessible.name: "You're Offline. " + message
    Accessible.focusable: true

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width
        spacing: 18

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "wifi.slash"
            pixelSize: 52
            color: AppPalette.secondaryText
        }
        Text {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            text: "You're Offline"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            objectName: "message"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            text: page.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            color: AppPalette.secondaryText
        }
    }
}

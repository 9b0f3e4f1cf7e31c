import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// The application's about panel: its name and release, over the window's content.
Popup {
    id: panel
    objectName: "aboutPanel"

    required property string version

    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 28
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 12
        color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
        border.color: AppPalette.border
        border.width: 1
    }

    contentItem: Column {
        spacing: 8
        width: 260

        BrandWordmark {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 40
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tunora"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Version " + panel.version
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Qt.rgba(158 / 255, 158 / 255, 167 / 255, 1)
        }
    }
}

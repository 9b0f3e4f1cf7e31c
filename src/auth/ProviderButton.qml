import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// One provider of the sign-in sheet: 56 high, rounded 18, its icon and label or a spinner.
PlainButton {
    id: button

    property string symbol
    property color fill
    property color foreground
    property color outline: "transparent"
    property real outlineWidth: 0
    property bool busy: false

    implicitHeight: 56
    focusPolicy: Qt.StrongFocus
    focusRadius: 18

    background: Rectangle {
        radius: 18
        color: button.fill
        border.color: button.visualFocus ? AppPalette.accent : button.outline
        border.width: button.visualFocus ? 2 : button.outlineWidth
        opacity: button.enabled ? 1 : 0.6
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 10
            visible: !button.busy
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                pixelSize: 20
                color: button.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: button.foreground
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 28
            height: 28
        }
    }
}

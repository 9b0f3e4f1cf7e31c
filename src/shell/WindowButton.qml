import QtQuick
import Tunora.Shell

// One round window button, as the title bar and the mini card draw them: a filled circle with a
// help text, and an optional mark shown while the pointer is over the group it belongs to.
PlainButton {
    id: windowButton

    property color color: "grey"
    // Shown while `showsMark` is true; empty draws the plain circle.
    property string mark: ""
    property bool showsMark: false

    implicitWidth: 12
    implicitHeight: 12
    focusRadius: 8

    background: Rectangle {
        radius: 6
        color: windowButton.color
    }
    contentItem: Text {
        visible: windowButton.showsMark && windowButton.mark.length > 0
        text: windowButton.mark
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 10
        font.weight: Font.Bold
        color: Qt.rgba(0, 0, 0, 0.55)
    }
}

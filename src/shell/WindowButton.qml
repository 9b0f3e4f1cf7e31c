import QtQuick
import QtQuick.Controls

// One round window button, as the title bar and the mini card draw them: a filled circle with a
// help text, and an optional mark shown while the pointer is over the group it belongs to.
Rectangle {
    id: windowButton

    required property string help
    // Shown while `showsMark` is true; empty draws the plain circle.
    property string mark: ""
    property bool showsMark: false

    signal clicked()

    width: 12
    height: 12
    radius: 6
    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: windowButton.clicked()

    Text {
        anchors.centerIn: parent
        visible: windowButton.showsMark && windowButton.mark.length > 0
        text: windowButton.mark
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.Bold
        color: Qt.rgba(0, 0, 0, 0.55)
    }

    HoverHandler { id: windowHover }
    TapHandler { onTapped: windowButton.clicked() }
    ToolTip.visible: windowHover.hovered
    ToolTip.text: help
    ToolTip.delay: 700
}

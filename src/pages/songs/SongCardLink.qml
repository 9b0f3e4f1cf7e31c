import QtQuick

// A link of the song card: its content, a click, Space, Return or Enter, and a ring while focused.
// Lighter than a Controls button, which matters in a grid that builds cards as it scrolls.
Item {
    id: link

    // The accessible name.
    property string text
    property real focusCorner: 6

    signal clicked()

    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: link.clicked()

    Keys.onSpacePressed: event => { if (!event.isAutoRepeat) link.clicked() }
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()

    MouseArea {
        anchors.fill: parent
        onClicked: link.clicked()
    }

    // Focus comes only from the keyboard (or the window): a click does not take it. The ring is
    // made only while focused: a grid resizes its links with every song it shows, and the software
    // renderer would redraw a hidden ring for each. The idle loader is hidden too, so that it is no
    // scene-graph node of its own.
    Loader {
        z: 1
        anchors.fill: parent
        anchors.margins: -2
        active: link.activeFocus
        visible: active
        sourceComponent: Rectangle {
            objectName: "focusRing"
            radius: link.focusCorner + 2
            color: "transparent"
            border.width: 2
            border.color: "white"
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic

// A button that draws only its content: links, chips and card buttons of the pages. It takes
// keyboard focus, acts on Space, Return and Enter, and shows a ring while focused by keyboard;
// `help` is its tooltip.
AbstractButton {
    id: button

    // The focus ring's corner; the content's own shape decides it.
    property real focusCorner: 6
    // The tooltip; empty shows none. It comes after the usual delay for the keyboard as for the
    // pointer: shown at once, it covered what lies next to every control Tab passed through (the
    // venue's address over "Buy Ticket") before the user could read it.
    property string help: ""

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: null

    ToolTip.visible: help.length > 0 && (hovered || visualFocus)
    ToolTip.text: help
    ToolTip.delay: 700

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: button.focusCorner + 2
        color: "transparent"
        border.width: 2
        border.color: "white"
        visible: button.visualFocus
    }
}

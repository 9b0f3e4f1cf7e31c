import QtQuick
import QtQuick.Controls.Basic

// Opens a menu as the context menu of the item it fills: at the pointer on a right click, and
// from the keyboard on the Menu key or Shift+F10, which the item passes on through `handleKey`
// from its Keys.onPressed.
Item {
    id: area

    property Menu menu: null

    anchors.fill: parent
    // Not a control of its own: the item it fills carries the name and takes the keys.
    Accessible.ignored: true

    function open(x, y) {
        if (menu)
            menu.popup(area, x, y)
    }

    // Opens the menu by the item's top-left corner when `event` asks for it; true then.
    function handleKey(event) {
        const asks = event.key === Qt.Key_Menu
                     || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (!asks || !menu)
            return false
        event.accepted = true
        open(Math.min(12, width), Math.min(height, 12))
        return true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => area.open(eventPoint.position.x, eventPoint.position.y)
    }
}

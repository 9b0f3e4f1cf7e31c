import QtQuick
import QtQuick.Templates as T
import Tunora.Shell

// Gives the keyboard focus back, when `popup` closes, to the control that held it when the popup
// opened. A closing popup otherwise leaves the focus on the window's content, and the next Tab
// starts over from the top of the window. Nothing moves when that control has gone or is hidden
// (the popup's action opened another page). The control rings when the popup was closed from the
// keyboard. An item of no size that draws nothing, so that it stands wherever a popup is declared.
Item {
    id: focusReturn

    property T.Popup popup: null
    property Item opener: null
    // The control that opens the popup, when it is known: a button that takes no focus on a click
    // would otherwise leave the focus wherever it was, or nowhere. Used for the next opening only.
    property Item origin: null

    function windowOf(item) {
        return item ? item.Window.window : null
    }

    readonly property Connections watcher: Connections {
        target: focusReturn.popup

        function onAboutToShow() {
            const window = focusReturn.windowOf(focusReturn.popup.parent)
            focusReturn.opener = focusReturn.origin ? focusReturn.origin : window ? window.activeFocusItem : null
            focusReturn.origin = null
        }

        function onClosed() {
            const opener = focusReturn.opener
            focusReturn.opener = null
            if (opener && opener.visible)
                FocusMoves.give(opener, FocusMoves.reason())
        }
    }
}

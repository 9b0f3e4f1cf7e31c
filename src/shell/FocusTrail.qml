import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// For each page under the top of `stack`, the control that had focus when a page was pushed over
// it: going back puts the user where they were instead of at the top of the window. Call
// `remember()` just before a push, `restore()` just after a pop and `forget()` when the stack is
// cleared. Pages keep their scroll place alive under the top by themselves. An item of no size
// that draws nothing, like PopupFocusReturn.
//
// A page that reloads as it comes back may make its cards again: the focus then goes to the new
// card of the same kind and name, found by its object name and its label. The control rings when
// the way back was taken from the keyboard.
Item {
    id: trail

    property StackView stack: null
    property var controls: []
    // The page gone back to and the control it should have, while that control may still be remade.
    property Item returnedPage: null
    property var returnedKey: null
    property int returnedReason: Qt.OtherFocusReason

    // The focused control when it lies inside `page`, else null.
    function focusedControlOf(page) {
        const control = page && trail.stack ? trail.stack.Window.activeFocusItem : null
        for (let item = control; item; item = item.parent) {
            if (item === page)
                return control
        }
        return null
    }

    function keyOf(control) {
        if (!control || control.objectName.length === 0)
            return null
        const label = control.accessibleName !== undefined ? control.accessibleName
                    : control.text !== undefined ? control.text : ""
        return { objectName: control.objectName, label: label }
    }

    function matches(item, key) {
        if (item.objectName !== key.objectName || !item.visible || !item.activeFocusOnTab)
            return false
        const label = item.accessibleName !== undefined ? item.accessibleName
                    : item.text !== undefined ? item.text : ""
        return label === key.label
    }

    function findIn(item, key) {
        for (let index = 0; index < item.children.length; ++index) {
            const child = item.children[index]
            if (matches(child, key))
                return child
            const inside = findIn(child, key)
            if (inside)
                return inside
        }
        return null
    }

    function remember() {
        const control = focusedControlOf(trail.stack ? trail.stack.currentItem : null)
        controls.push(control ? { control: control, key: keyOf(control) } : null)
    }

    // Whether going back has a control to put the focus on.
    function hasReturn() {
        return controls.length > 0 && controls[controls.length - 1] !== null
    }

    function restore() {
        const entry = controls.length > 0 ? controls.pop() : null
        returnedPage = null
        if (!entry)
            return
        const reason = FocusMoves.reason()
        const control = entry.control
        // A control that went with its page has nothing left to focus.
        if (control && typeof control.forceActiveFocus === "function" && control.visible) {
            FocusMoves.give(control, reason)
        } else if (entry.key && trail.stack && trail.stack.currentItem) {
            const again = findIn(trail.stack.currentItem, entry.key)
            if (again)
                FocusMoves.give(again, reason)
        }
        if (entry.key) {
            returnedKey = entry.key
            returnedReason = reason
            returnedPage = trail.stack ? trail.stack.currentItem : null
        }
    }

    function forget() {
        controls = []
        returnedPage = null
    }

    // Watches the page gone back to until the user moves on: should its card be remade, the focus
    // follows to the new one rather than falling out of the page.
    Connections {
        target: trail.returnedPage && trail.stack ? trail.stack.Window.window : null
        function onAfterAnimating() {
            const page = trail.returnedPage
            const focused = trail.stack.Window.activeFocusItem
            if (!page || trail.stack.currentItem !== page) {
                trail.returnedPage = null
                return
            }
            let holdsPage = false
            for (let item = page; item && focused; item = item.parent)
                holdsPage = holdsPage || item === focused
            const inPage = trail.focusedControlOf(page) === focused
            // The focus fell to a pane as its control went; anywhere else, the user moved it.
            const fell = !focused || (!focused.activeFocusOnTab && (inPage || holdsPage))
            if (!fell) {
                if (!inPage || !trail.matches(focused, trail.returnedKey))
                    trail.returnedPage = null
                return
            }
            const again = trail.findIn(page, trail.returnedKey)
            if (again)
                FocusMoves.give(again, trail.returnedReason)
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic

// For each page under the top of `stack`, the control that had focus when a page was pushed over
// it: going back puts the user where they were instead of at the top of the window. Call
// `remember()` just before a push, `restore()` just after a pop and `forget()` when the stack is
// cleared. Pages keep their scroll place alive under the top by themselves. An item of no size
// that draws nothing, like PopupFocusReturn.
Item {
    id: trail

    property StackView stack: null
    property var controls: []

    // The focused control when it lies inside `page`, else null.
    function focusedControlOf(page) {
        const control = page && trail.stack ? trail.stack.Window.activeFocusItem : null
        for (let item = control; item; item = item.parent) {
            if (item === page)
                return control
        }
        return null
    }

    function remember() {
        controls.push(focusedControlOf(trail.stack ? trail.stack.currentItem : null))
    }

    function restore() {
        const control = controls.length > 0 ? controls.pop() : null
        // A control that went with its page has nothing left to focus.
        if (control && typeof control.forceActiveFocus === "function" && control.visible)
            control.forceActiveFocus(Qt.OtherFocusReason)
    }

    function forget() {
        controls = []
    }
}

import QtQuick
import Tunora.Shell

// A list whose rows are buttons, reached by the keyboard as one stop in the Tab order: the arrow
// keys move a keyboard row (brought into view), Space and Return activate it. Rows draw a focus
// ring while `hasKeyboardRow(index)` is true. The list's own current index is left alone, so that
// nothing moves the view while the user does not use the keyboard.
ListView {
    id: list

    property int keyboardRow: -1
    // The row the keyboard starts on when the list takes the focus: the first unless told.
    property int keyboardStartRow: 0

    signal rowActivated(int index)

    function hasKeyboardRow(index) { return activeFocus && index === keyboardRow }

    function moveKeyboardRow(step) {
        if (count === 0)
            return;
        keyboardRow = Math.max(0, Math.min(count - 1, keyboardRow + step));
        positionViewAtIndex(keyboardRow, ListView.Contain);
    }

    activeFocusOnTab: true
    keyNavigationEnabled: false
    Accessible.role: Accessible.List

    onActiveFocusChanged: {
        if (activeFocus && count > 0) {
            if (keyboardRow < 0 || keyboardRow >= count)
                keyboardRow = Math.max(0, Math.min(count - 1, keyboardStartRow));
            positionViewAtIndex(keyboardRow, ListView.Contain);
        }
    }
    onCountChanged: {
        if (keyboardRow >= count)
            keyboardRow = count - 1;
    }

    Keys.onUpPressed: moveKeyboardRow(-1)
    Keys.onDownPressed: moveKeyboardRow(1)
    Keys.onSpacePressed: (event) => activateKeyboardRow(event)
    Keys.onReturnPressed: (event) => activateKeyboardRow(event)
    Keys.onEnterPressed: (event) => activateKeyboardRow(event)

    function activateKeyboardRow(event) {
        event.accepted = true;
        if (keyboardRow >= 0 && keyboardRow < count)
            rowActivated(keyboardRow);
    }
}

import QtQuick
import Tunora.Shell

// A list whose rows are buttons, reached by the keyboard as one stop in the Tab order: the arrow
// keys, Home, End, Page Up and Page Down move a keyboard row (brought into view, and its name
// given as the list's description so a screen reader says it), Space and Return activate it. Rows
// draw a focus ring while `hasKeyboardRow(index)` is true. The list's own current index is left
// alone, so that nothing moves the view while the user does not use the keyboard.
ListView {
    id: list

    property int keyboardRow: -1
    // The row the keyboard starts on when the list takes the focus: the first unless told.
    property int keyboardStartRow: 0
    // The keyboard row's item, which a page's FocusFollower keeps in view when the list itself
    // does not scroll.
    readonly property alias focusRevealItem: description.revealItem

    signal rowActivated(int index)

    function hasKeyboardRow(index) { return activeFocus && index === keyboardRow }

    // Rows a page key moves: one fewer than fit in what shows of the list (the list, or the page
    // it scrolls with), at least one.
    function rowsPerPage() {
        const item = itemAtIndex(Math.max(0, keyboardRow))
        const pitch = item ? item.height + spacing : 0
        let shown = height
        for (let ancestor = parent; ancestor; ancestor = ancestor.parent) {
            if (ancestor.contentItem !== undefined && ancestor.contentY !== undefined) {
                shown = Math.min(shown, ancestor.height)
                break
            }
        }
        return pitch > 0 ? Math.max(1, Math.floor(shown / pitch) - 1) : 10
    }

    function moveKeyboardRowTo(row) {
        if (count === 0)
            return;
        keyboardRow = Math.max(0, Math.min(count - 1, row));
        showKeyboardRow();
    }

    function moveKeyboardRow(step) { moveKeyboardRowTo(keyboardRow + step) }

    function showKeyboardRow() {
        positionViewAtIndex(keyboardRow, ListView.Contain);
        description.show();
    }

    KeyboardRowDescription {
        id: description
        view: list
        row: list.keyboardRow
        startRow: list.keyboardStartRow
        active: list.activeFocus
    }

    activeFocusOnTab: true
    keyNavigationEnabled: false
    // No current row: a current row would take the focus from the list, so a screen reader would
    // keep naming it whichever row the keys moved to.
    currentIndex: -1
    Accessible.role: Accessible.List
    Accessible.description: description.text

    // A view makes its current row the focus inside it, and sets the current index to the first
    // row whenever it is given a model: the row would then take the focus from the list.
    onCurrentIndexChanged: {
        if (currentIndex === -1)
            return;
        if (currentItem)
            currentItem.focus = false;
        currentIndex = -1;
    }
    onActiveFocusChanged: {
        if (activeFocus && count > 0) {
            if (keyboardRow < 0 || keyboardRow >= count)
                keyboardRow = Math.max(0, Math.min(count - 1, keyboardStartRow));
            showKeyboardRow();
        }
    }
    onCountChanged: if (keyboardRow >= count) keyboardRow = count - 1
    Keys.onUpPressed: moveKeyboardRow(-1)
    Keys.onDownPressed: moveKeyboardRow(1)
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Home: moveKeyboardRowTo(0); break;
        case Qt.Key_End: moveKeyboardRowTo(count - 1); break;
        case Qt.Key_PageUp: moveKeyboardRow(-rowsPerPage()); break;
        case Qt.Key_PageDown: moveKeyboardRow(rowsPerPage()); break;
        default: return;
        }
        event.accepted = true;
    }
    Keys.onSpacePressed: (event) => activateKeyboardRow(event)
    Keys.onReturnPressed: (event) => activateKeyboardRow(event)
    Keys.onEnterPressed: (event) => activateKeyboardRow(event)

    function activateKeyboardRow(event) {
        event.accepted = true;
        if (keyboardRow >= 0 && keyboardRow < count)
            rowActivated(keyboardRow);
    }
}

import QtQuick

// A grid of cards reached by the keyboard as one stop in the Tab order, as KeyboardListView is for
// rows: the arrow keys move a keyboard cell (left and right along the reading order, up and down a
// row), Home and End go to the first and last cell, Page Up and Page Down a screenful of rows. The
// cell is brought into view and its accessible name given as the stop's description, so a screen
// reader says it; Space and Return are passed on as `cellActivated`, with the key, for a
// page whose cards have two actions. Cells draw their focus while
// `hasKeyboardCell(index)` is true, and leave their own controls out of the Tab order: a lazy grid
// hands its cells on as it scrolls, so their order in the Tab chain is not the grid's.
//
// The stop is the grid itself unless `keyStop` names another item (a grid whose header holds
// controls puts the stop after them, so that Tab reaches the header first); that item passes its
// keys to `handleKey` and shows `keyboardDescription` and `focusRevealItem`.
GridView {
    id: grid

    property Item keyStop: grid
    property int keyboardIndex: -1
    // The cell the keyboard starts on when the grid takes the focus: the first unless told.
    property int keyboardStartIndex: 0
    // Cells in a row; the page knows its layout better than the view's width does.
    property int cellsPerRow: Math.max(1, Math.floor((width - leftMargin - rightMargin) / Math.max(1, cellWidth)))
    // The keyboard cell's item, which a page's FocusFollower keeps in view.
    readonly property alias focusRevealItem: description.revealItem
    readonly property alias keyboardDescription: description.text
    readonly property bool keyboardActive: keyStop !== null && keyStop.activeFocus

    signal cellActivated(int index, int key)

    function hasKeyboardCell(index) { return keyboardActive && index === keyboardIndex }

    // Rows a page key moves: one fewer than show at once, at least one.
    function rowsPerPage() {
        const shown = interactive ? height - topMargin : visibleHeight()
        return cellHeight > 0 ? Math.max(1, Math.floor(shown / cellHeight) - 1) : 3
    }

    function visibleHeight() {
        for (let ancestor = parent; ancestor; ancestor = ancestor.parent) {
            if (ancestor.contentItem !== undefined && ancestor.contentY !== undefined)
                return Math.min(height, ancestor.height)
        }
        return height
    }

    function moveKeyboardCellTo(index) {
        if (count === 0)
            return
        keyboardIndex = Math.max(0, Math.min(count - 1, index))
        showKeyboardCell()
    }

    // Down from the row above a short last row lands on its last cell; from the last row nothing.
    function moveKeyboardRows(rows) {
        const row = Math.floor(keyboardIndex / cellsPerRow)
        const lastRow = Math.floor((count - 1) / cellsPerRow)
        const target = Math.max(0, Math.min(lastRow, row + rows))
        if (target !== row)
            moveKeyboardCellTo(Math.min(count - 1, keyboardIndex + (target - row) * cellsPerRow))
    }

    function showKeyboardCell() {
        positionViewAtIndex(keyboardIndex, GridView.Contain)
        description.show()
    }

    KeyboardRowDescription {
        id: description
        view: grid
        row: grid.keyboardIndex
        startRow: grid.keyboardStartIndex
        active: grid.keyboardActive
    }

    function enterKeyboard() {
        if (count === 0)
            return
        if (keyboardIndex < 0 || keyboardIndex >= count)
            keyboardIndex = Math.max(0, Math.min(count - 1, keyboardStartIndex))
        showKeyboardCell()
    }

    // Takes the grid's keys from the stop; true when the key was the grid's.
    function handleKey(event) {
        const modifiers = event.modifiers & ~Qt.KeypadModifier
        if (modifiers !== Qt.NoModifier && modifiers !== Qt.ControlModifier)
            return false
        switch (event.key) {
        case Qt.Key_Left: moveKeyboardCellTo(keyboardIndex - 1); break
        case Qt.Key_Right: moveKeyboardCellTo(keyboardIndex + 1); break
        case Qt.Key_Up: moveKeyboardRows(-1); break
        case Qt.Key_Down: moveKeyboardRows(1); break
        case Qt.Key_Home: moveKeyboardCellTo(0); break
        case Qt.Key_End: moveKeyboardCellTo(count - 1); break
        case Qt.Key_PageUp: moveKeyboardRows(-rowsPerPage()); break
        case Qt.Key_PageDown: moveKeyboardRows(rowsPerPage()); break
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (event.isAutoRepeat)
                break
            if (keyboardIndex >= 0 && keyboardIndex < count)
                cellActivated(keyboardIndex, event.key)
            break
        default:
            return false
        }
        event.accepted = true
        return true
    }

    activeFocusOnTab: keyStop === grid
    keyNavigationEnabled: false
    // No current cell: a current item would take the focus from the stop, and be kept alive
    // wherever the view scrolls.
    currentIndex: -1
    Accessible.role: Accessible.List
    Accessible.description: keyStop === grid ? keyboardDescription : ""

    onKeyboardActiveChanged: if (keyboardActive) enterKeyboard()
    onCountChanged: {
        if (keyboardIndex >= count)
            keyboardIndex = count - 1
        if (keyboardActive && keyboardIndex >= 0)
            Qt.callLater(showKeyboardCell)
    }

    Keys.onPressed: (event) => { if (keyStop === grid) handleKey(event) }
}

import QtQuick

// The description of a list or grid reached by the keyboard as one stop (KeyboardListView,
// KeyboardGridView): the accessible name of the row the keyboard is on, so that a screen reader
// says it. Qt sends the focus event, with the description as it stands, before the stop hears
// that it has the focus: the description names the row the keyboard will land on beforehand.
// Changed rows clear it at once, so it never names a row that went; once the view has taken the
// change in, it names the row again.
QtObject {
    id: described

    // The ListView or GridView.
    required property Item view
    // The keyboard's row, -1 before it has one; the row it starts on when the stop takes the focus.
    required property int row
    required property int startRow
    // Whether the stop has the active focus.
    required property bool active

    // What the stop says besides its name.
    property string text: ""
    // The keyboard row's item, which a page's FocusFollower keeps in view.
    property Item revealItem: null

    // The keyboard moved to `row`, in view by now: it is named at once.
    function show() {
        if (!view)
            return
        const item = view.itemAtIndex(row)
        revealItem = item
        text = item ? item.Accessible.name : ""
    }

    function rowsChanged() {
        text = ""
        Qt.callLater(describe)
    }

    function describe() {
        if (!view)
            return
        // The view takes model changes in at its next frame; the rows named must be the new ones.
        view.forceLayout()
        const count = view.count
        const index = row >= 0 && row < count ? row
                    : count > 0 ? Math.max(0, Math.min(count - 1, startRow)) : -1
        const item = index >= 0 ? view.itemAtIndex(index) : null
        if (active)
            revealItem = item
        text = item ? item.Accessible.name : ""
    }

    onRowChanged: if (!active) rowsChanged()

    property list<QtObject> watchers: [
        Connections {
            target: described.view
            function onCountChanged() { described.rowsChanged() }
            function onModelChanged() { described.rowsChanged() }
        },
        Connections {
            // An item model's row signals; a count or an array has none.
            target: described.view && described.view.model && described.view.model.rowCount !== undefined
                    ? described.view.model : null
            ignoreUnknownSignals: true
            function onModelReset() { described.rowsChanged() }
            function onLayoutChanged() { described.rowsChanged() }
            function onRowsInserted() { described.rowsChanged() }
            function onRowsRemoved() { described.rowsChanged() }
            function onRowsMoved() { described.rowsChanged() }
            function onDataChanged() { described.rowsChanged() }
        }
    ]
}

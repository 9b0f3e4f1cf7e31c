import QtQuick
import Tunora.Shell

// The browse pages' card grid: as many columns as fit at `minimum` points, each stretched up to
// `maximum`, `spacing` between columns and rows, the whole centred. Each delegate is one cell of
// `cellWidth`; all rows are as high as the tallest card built so far.
//
// The grid is lazy but does not scroll itself: it takes its whole height in the page's column, and
// a view that never flicks covers only the part of it the page's scroller shows, so that only the
// cards in (and near) view are built, and scrolling builds the next ones.
Item {
    id: grid

    required property real minimum
    required property real maximum
    required property real spacing
    property var model: null
    property Component delegate: null
    // The scroller the grid stands in; found among its ancestors when not given. Without one the
    // whole grid is built.
    property Flickable flickable: null
    readonly property int columns: layout.columns
    readonly property real cellWidth: layout.columnWidth
    // How many cells the model holds, built or not.
    readonly property int count: cells.count
    readonly property int rows: Math.ceil(count / columns)
    // The height of a row, spacing left out: the tallest card built, or a square until one is.
    readonly property real rowHeight: measuredHeight > 0 ? measuredHeight : cellWidth
    // The tallest card built; 0 until one is. A card of uneven height stretches to it
    // (`height: Math.max(implicitHeight, grid.measuredHeight)`) so that the cards of a row end
    // together.
    property real measuredHeight: 0

    // Where the grid's top stands in the scroller's content; follows the rows above it.
    readonly property real topInContent: {
        y; parent && parent.y;
        return flickable ? grid.mapToItem(flickable.contentItem, 0, 0).y : 0
    }
    readonly property real shownTop: flickable
        ? Math.min(Math.max(flickable.contentY - topInContent, 0), height) : 0
    readonly property real shownBottom: flickable
        ? Math.min(Math.max(flickable.contentY + flickable.height - topInContent, 0), height) : height

    implicitHeight: rows > 0 ? rows * (rowHeight + spacing) - spacing : 0

    // The tallest card built now, read again whenever a card is built or its height changes (a
    // card laid out after it was built grows): rows made for a shorter card would overlap. A card
    // is as tall as its own content says, not as the row it stretches to.
    readonly property real tallestBuilt: {
        let tallest = 0
        const built = cells.contentItem.children
        for (let i = 0; i < built.length; ++i)
            tallest = Math.max(tallest, built[i].implicitHeight > 0 ? built[i].implicitHeight : built[i].height)
        return tallest
    }
    onTallestBuiltChanged: measure()

    function measure() {
        if (tallestBuilt > measuredHeight)
            measuredHeight = tallestBuilt
    }

    // The view's window onto the grid, kept in step with the scroller.
    function follow() {
        cells.height = Math.max(0, shownBottom - shownTop)
        cells.y = shownTop
        if (cells.contentY !== shownTop)
            cells.contentY = shownTop
    }

    onShownTopChanged: follow()
    onShownBottomChanged: follow()
    // Rows are measured again for other cards, or cards of another width.
    onModelChanged: remeasure()
    onCellWidthChanged: remeasure()

    function remeasure() {
        measuredHeight = 0
        Qt.callLater(measure)
    }

    Component.onCompleted: {
        if (!flickable) {
            for (let item = parent; item; item = item.parent) {
                if ("flickableDirection" in item) {
                    flickable = item
                    break
                }
            }
        }
        follow()
    }

    AdaptiveGrid {
        id: layout
        availableWidth: grid.width
        minimum: grid.minimum
        maximum: grid.maximum
        spacing: grid.spacing
    }

    GridView {
        id: cells
        objectName: "cells"
        x: layout.leadingInset
        // Each cell carries its spacing after it; the half point keeps the last column from
        // being lost to rounding.
        width: grid.columns * cellWidth + 0.5
        cellWidth: grid.cellWidth + grid.spacing
        cellHeight: grid.rowHeight + grid.spacing
        interactive: false
        keyNavigationEnabled: false
        // A current item would be kept alive wherever the page scrolls.
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        model: grid.model
        delegate: grid.delegate

        // The view may set its own position when its size or model changes; the scroller decides.
        onContentYChanged: if (contentY !== grid.shownTop) Qt.callLater(grid.follow)
        onCountChanged: Qt.callLater(grid.follow)

        Connections {
            target: cells.contentItem
            function onChildrenChanged() { Qt.callLater(grid.measure) }
        }
    }
}

import QtQuick
import Tunora.Shell

// The browse pages' card grid: as many columns as fit at `minimum` points, each stretched up to
// `maximum`, `spacing` between columns and rows, the whole centred. Each delegate is one cell of
// `cellWidth`.
Item {
    id: grid

    required property real minimum
    required property real maximum
    required property real spacing
    property var model: null
    property Component delegate: null
    readonly property int columns: layout.columns
    readonly property real cellWidth: layout.columnWidth

    implicitHeight: cells.height

    AdaptiveGrid {
        id: layout
        availableWidth: grid.width
        minimum: grid.minimum
        maximum: grid.maximum
        spacing: grid.spacing
    }

    Grid {
        id: cells
        objectName: "cells"
        x: layout.leadingInset
        columns: layout.columns
        columnSpacing: grid.spacing
        rowSpacing: grid.spacing
        Repeater {
            model: grid.model
            delegate: grid.delegate
        }
    }
}

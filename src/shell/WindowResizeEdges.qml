import QtQuick
import Tunora.Shell

// The borders a frameless window is resized by: a thin band along each edge and a small square
// at each corner hand the drag to the window system.
Item {
    id: edges
    objectName: "windowResizeEdges"

    property int thickness: 5
    readonly property int corner: thickness * 2

    component Edge: MouseArea {
        required property int edgesToMove
        onPressed: {
            if (edges.Window.window)
                edges.Window.window.startSystemResize(edgesToMove)
        }
    }

    Edge {
        edgesToMove: Qt.TopEdge
        x: edges.corner; width: parent.width - 2 * edges.corner; height: edges.thickness
        cursorShape: Qt.SizeVerCursor
    }
    Edge {
        edgesToMove: Qt.BottomEdge
        x: edges.corner; y: parent.height - height
        width: parent.width - 2 * edges.corner; height: edges.thickness
        cursorShape: Qt.SizeVerCursor
    }
    Edge {
        edgesToMove: Qt.LeftEdge
        y: edges.corner; width: edges.thickness; height: parent.height - 2 * edges.corner
        cursorShape: Qt.SizeHorCursor
    }
    Edge {
        edgesToMove: Qt.RightEdge
        x: parent.width - width; y: edges.corner
        width: edges.thickness; height: parent.height - 2 * edges.corner
        cursorShape: Qt.SizeHorCursor
    }
    Edge {
        edgesToMove: Qt.TopEdge | Qt.LeftEdge
        width: edges.corner; height: edges.corner
        cursorShape: Qt.SizeFDiagCursor
    }
    Edge {
        edgesToMove: Qt.TopEdge | Qt.RightEdge
        x: parent.width - width; width: edges.corner; height: edges.corner
        cursorShape: Qt.SizeBDiagCursor
    }
    Edge {
        edgesToMove: Qt.BottomEdge | Qt.LeftEdge
        y: parent.height - height; width: edges.corner; height: edges.corner
        cursorShape: Qt.SizeBDiagCursor
    }
    Edge {
        edgesToMove: Qt.BottomEdge | Qt.RightEdge
        x: parent.width - width; y: parent.height - height; width: edges.corner; height: edges.corner
        cursorShape: Qt.SizeFDiagCursor
    }
}

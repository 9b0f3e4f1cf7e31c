import QtQuick
import Tunora.Shell

// The window's title-bar area, drawn by the app: dragging it moves the window, a double click
// zooms it, and a right click asks for the window menu. Controls above it keep their clicks.
Item {
    id: area
    objectName: "windowDragArea"

    property bool zoomsOnDoubleClick: true

    signal menuRequested(point position)

    DragHandler {
        target: null
        onActiveChanged: {
            if (active && area.Window.window)
                area.Window.window.startSystemMove()
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: {
            if (area.zoomsOnDoubleClick)
                MacWindowManager.zoom(area.Window.window)
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => area.menuRequested(eventPoint.position)
    }
}

import QtQuick
import Tunora.Shell

// The window's title-bar area, drawn by the app: dragging it moves the window, a double click
// zooms it, and a right click asks for the window menu. Controls above it keep their clicks.
Item {
    id: area
    objectName: "windowDragArea"

    property bool zoomsOnDoubleClick: true

    signal menuRequested(point position)

    // Once the window system has the pointer, Qt still sees this drag pass its threshold when the
    // button comes up; a second move asked for then would follow the user's next click. So one
    // move per press.
    property bool moveAsked: false

    DragHandler {
        target: null
        onActiveChanged: {
            if (!active || area.moveAsked)
                return
            area.moveAsked = true
            if (area.Window.window)
                area.Window.window.startSystemMove()
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onPressedChanged: {
            if (pressed)
                area.moveAsked = false
        }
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

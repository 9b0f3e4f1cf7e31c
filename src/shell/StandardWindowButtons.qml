import QtQuick
import Tunora.Shell

// Close, minimise and zoom for the main window, which has no system title bar. The window
// manager hides them while the window is the mini player, whose card has buttons of its own.
Row {
    id: buttons
    objectName: "standardWindowButtons"

    spacing: 8
    visible: MacWindowManager.standardWindowButtonsVisible

    HoverHandler { id: groupHover }

    WindowButton {
        objectName: "standardCloseButton"
        color: Qt.rgba(255 / 255, 95 / 255, 86 / 255, 1)
        help: "Close"
        mark: "×"
        showsMark: groupHover.hovered
        onClicked: buttons.Window.window.close()
    }
    WindowButton {
        objectName: "standardMinimizeButton"
        color: Qt.rgba(255 / 255, 189 / 255, 46 / 255, 1)
        help: "Minimize"
        mark: "−"
        showsMark: groupHover.hovered
        onClicked: buttons.Window.window.showMinimized()
    }
    WindowButton {
        objectName: "standardZoomButton"
        color: Qt.rgba(39 / 255, 201 / 255, 63 / 255, 1)
        help: "Zoom"
        mark: "+"
        showsMark: groupHover.hovered
        onClicked: MacWindowManager.zoom(buttons.Window.window)
    }
}

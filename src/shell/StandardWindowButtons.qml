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
        color: AppPalette.windowClose
        help: "Close"
        mark: "×"
        showsMark: groupHover.hovered
        onClicked: buttons.Window.window.close()
    }
    WindowButton {
        objectName: "standardMinimizeButton"
        color: AppPalette.windowMinimize
        help: "Minimize"
        mark: "−"
        showsMark: groupHover.hovered
        onClicked: buttons.Window.window.showMinimized()
    }
    WindowButton {
        objectName: "standardZoomButton"
        color: AppPalette.windowZoom
        help: "Zoom"
        mark: "+"
        showsMark: groupHover.hovered
        onClicked: MacWindowManager.zoom(buttons.Window.window)
    }
}

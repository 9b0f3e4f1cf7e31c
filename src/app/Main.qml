import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// The one window. Its first frame shows only its background, as soon as the toolkit can draw one;
// the shell (AppShell.qml) is made right after it, from types read in the meantime.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1180
    height: 720
    // The root view's own minimum.
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    title: "Tunora"
    // The root view draws the title bar: its toolbar strip, with the window buttons.
    flags: Qt.Window | Qt.FramelessWindowHint
    color: AppPalette.background
    palette.highlight: AppPalette.accent
    palette.window: AppPalette.background
    palette.windowText: "white"
    palette.text: "white"
    palette.buttonText: "white"
    // Dialog buttons draw on `button`: dark enough for the white label to read (contrast above 10:1).
    palette.button: "#3a3942"
    palette.toolTipBase: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    palette.toolTipText: "white"

    // Read on the engine's loader thread while this window draws its first frame (main() has
    // usually started it already).
    readonly property Component shellComponent: Qt.createComponent("AppShell.qml", Component.Asynchronous)
    property bool firstFrameDrawn: false
    Connections {
        target: window
        enabled: !window.firstFrameDrawn
        // Queued: the frame's other watchers hear of it before the shell is made.
        function onFrameSwapped() { Qt.callLater(() => window.firstFrameDrawn = true) }
    }
    Connections {
        target: window.shellComponent
        function onStatusChanged(status) {
            if (status === Component.Error)
                console.error(window.shellComponent.errorString())
        }
    }
    Loader {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        // A window that is not shown draws no frame: its shell is made all the same.
        active: (window.firstFrameDrawn || !window.visible) && window.shellComponent.status === Component.Ready
        sourceComponent: window.shellComponent
    }
}

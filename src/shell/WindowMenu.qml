import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// The window menu of the title-bar strip: About, then the window's own commands. The root view
// makes it, and compiles the menu controls it uses, only when it is first asked for.
Item {
    id: holder

    signal aboutRequested()

    readonly property Menu menu: menu

    function popup(position) {
        menu.popup(position)
    }

    Menu {
        id: menu
        objectName: "windowMenu"
        PlainMenuItem {
            text: "About Tunora"
            onTriggered: holder.aboutRequested()
        }
        MenuSeparator {}
        PlainMenuItem {
            text: "Minimize"
            onTriggered: holder.Window.window.showMinimized()
        }
        PlainMenuItem {
            text: "Zoom"
            onTriggered: MacWindowManager.zoom(holder.Window.window)
        }
        MenuSeparator {}
        PlainMenuItem {
            text: "Close"
            onTriggered: holder.Window.window.close()
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A row of a menu, named by its text. Pressed through the Action interface it does what a click
// does (triggered, and the menu closes or its submenu opens): Qt Quick's own Press answers
// success and does nothing.
MenuItem {
    id: row

    Accessible.name: text
    Accessible.onPressAction: {
        if (row.enabled)
            row.clicked();
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A row of a menu, named by its text. Pressed through the Action interface it does what a click
// does (triggered, and the menu closes or its submenu opens): Qt Quick's own menu row offers no
// Press to assistive technology, only SetFocus.
MenuItem {
    id: row

    Accessible.name: text
    Accessible.onPressAction: {
        if (row.enabled)
            row.clicked();
    }
}

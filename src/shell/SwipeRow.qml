import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A row of a list that a swipe slides open on an action (a download's Remove), and that opens
// its item as a button does: the Action interface's Press, Return and Enter do what a click does.
// Qt Quick's own Press answers success and does nothing.
SwipeDelegate {
    id: row

    Accessible.onPressAction: {
        if (row.enabled)
            row.clicked();
    }
    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        if (row.enabled)
            row.clicked();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        if (row.enabled)
            row.clicked();
    }
}

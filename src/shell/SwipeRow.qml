import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A row of a list that a swipe slides open on an action (a download's Remove), and that opens
// its item as a button does: the Action interface's Press, Return and Enter do what a click does.
// Qt Quick's own swipe row offers assistive technology no action at all.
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

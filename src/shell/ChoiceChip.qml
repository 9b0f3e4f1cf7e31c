import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// One chip of a row of choices (a sort, a category, a search filter), drawn only by what its user
// gives, as PlainButton is, and acting as it does: Tab, Space, Return and Enter, the Action
// interface's Press, a ring while focused from the keyboard. To assistive tools it is a radio
// button, chosen or not, which a screen reader says as "selected" or "not selected": Qt 6.4's
// bridge never sends the checkable state, and a Qt Quick control reports the role of its own kind
// whatever its Accessible.role says, so a chip made of a button was a push button, checked or not.
// A click tells the page, which decides the chosen chip (`chosen`).
RadioButton {
    id: chip

    property bool chosen: false
    property string accessibleName: text
    property real focusRadius: 6

    padding: 0
    spacing: 0
    indicator: null
    background: null
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Not toggled by a click: the page's choice is the only state.
    checkable: false
    autoExclusive: false
    Accessible.name: accessibleName
    // Press and Toggle (a radio button's own action) each do what a click does, listed once:
    // functions by these names take the place of Qt Quick's own, which did nothing.
    function accessiblePressAction() {
        if (chip.enabled)
            chip.clicked();
    }
    function accessibleToggleAction() {
        accessiblePressAction();
    }

    AccessibleChoice { control: chip; chosen: chip.chosen; role: Accessible.RadioButton }

    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        if (chip.enabled)
            chip.clicked();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        if (chip.enabled)
            chip.clicked();
    }

    FocusRing {
        objectName: "focusRing"
        visible: chip.visualFocus
        radius: chip.focusRadius
    }
}

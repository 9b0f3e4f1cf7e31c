import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A plain button: it draws only the label its user gives. It takes the keyboard focus on Tab,
// acts on Space and on Return, rings itself while focused from the keyboard, and carries its
// help text as tooltip and accessible name.
AbstractButton {
    id: button

    // The tooltip; empty shows none.
    property string help: ""
    // What assistive technology reads: the help text, or a name of its own where a button has none.
    property string accessibleName: help
    property real focusRadius: 6

    padding: 0
    hoverEnabled: true
    // Tab reaches it; a click does not take the focus from where the user types.
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    // Space is the button's own key; Return and Enter act the same.
    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        if (button.enabled)
            button.clicked();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        if (button.enabled)
            button.clicked();
    }

    FocusRing {
        objectName: "focusRing"
        visible: button.visualFocus
        radius: button.focusRadius
    }

    // A tooltip waiting for its delay keeps the text it was asked with: a help text changed under
    // the pointer (Pause turned Play by the click) is handed on to it. Shown again for a changed
    // text only by that, never with the text it had.
    readonly property bool hasHelp: help.length > 0
    ToolTip.visible: hasHelp && hovered
    ToolTip.text: help
    ToolTip.delay: 700
    onHelpChanged: if (help.length > 0 && hovered) ToolTip.show(help)
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A plain button: it draws only the label its user gives. It takes the keyboard focus on Tab,
// acts on Space and on Return, rings itself while focused from the keyboard, and carries its
// help text as tooltip. The one button of every view: toolbar, player, sidebar and pages.
AbstractButton {
    id: button

    // The tooltip; empty shows none. It comes after the usual delay for the keyboard as for the
    // pointer: shown at once, it covered what lies next to every control Tab passed through (the
    // venue's address over "Buy Ticket") before the user could read it.
    property string help: ""
    // What assistive technology reads: the button's text, else its help text, or a name of its
    // own where a button has neither.
    property string accessibleName: text.length > 0 ? text : help
    property real focusRadius: 6

    padding: 0
    hoverEnabled: true
    // Tab reaches it; a click does not take the focus from where the user types. Page controls
    // that keep the focus after a click say so (Qt.StrongFocus).
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    // Voice control and switch access press through assistive technology: a press does what a
    // click does. Qt Quick's own Press answers success and does nothing; a function by this name
    // takes its place and lists Press once (an Accessible.onPressAction handler adds a second).
    function accessiblePressAction() {
        if (button.enabled)
            ButtonClick.click(button);
    }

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
    ToolTip.visible: hasHelp && (hovered || visualFocus)
    ToolTip.text: help
    ToolTip.delay: 700
    onHelpChanged: if (help.length > 0 && hovered) ToolTip.show(help)
}

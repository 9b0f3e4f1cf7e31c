import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A check box of a form. Space, Return, Enter and the Action interface's Press and Toggle each check or clear
// it and tell its user (toggled, clicked), as a click does: Qt Quick's own Press answers success
// and leaves the box as it was. It rings itself while focused from the keyboard.
CheckBox {
    id: control

    property real focusRadius: 6

    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // Functions by these names take the place of Qt Quick's own Press and Toggle, which list
    // each once: Toggle would flip `checked` without telling the user of the control, and an
    // Accessible.onPressAction handler lists Press twice.
    function accessiblePressAction() {
        control.flip();
    }
    function accessibleToggleAction() {
        control.flip();
    }

    function flip() {
        if (!control.enabled)
            return;
        control.toggle();
        control.toggled();
        control.clicked();
    }

    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        control.flip();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        control.flip();
    }

    FocusRing {
        objectName: "focusRing"
        visible: control.visualFocus
        radius: control.focusRadius
    }
}

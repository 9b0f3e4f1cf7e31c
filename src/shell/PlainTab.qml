import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// A tab of a page's tab row that draws only what its user gives, as PlainButton does for buttons.
// A Qt Quick control reports the role of its own kind whatever its Accessible.role says, so a tab
// made of a button was a push button to assistive tools: this one is a tab, checked while it is
// the active one. It takes the focus on Tab, acts on Space and Return, rings itself while focused
// from the keyboard; a click tells the page, which decides the active tab.
TabButton {
    id: tab

    required property bool active
    property string accessibleName: text
    property real focusRadius: 6
    property color ringColor: AppPalette.accent

    padding: 0
    background: null
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    // Not toggled by a click: the page's active tab is the only state.
    checkable: false
    Accessible.name: accessibleName
    // Voice control and switch access press through assistive technology; Qt Quick gives a tab
    // no Press action of its own.
    Accessible.onPressAction: {
        if (tab.enabled)
            tab.clicked();
    }

    AccessibleChoice { control: tab; chosen: tab.active; role: Accessible.PageTab }

    Keys.onReturnPressed: (event) => {
        event.accepted = true;
        tab.clicked();
    }
    Keys.onEnterPressed: (event) => {
        event.accepted = true;
        tab.clicked();
    }

    FocusRing {
        objectName: "focusRing"
        visible: tab.visualFocus
        radius: tab.focusRadius
        border.color: tab.ringColor
    }
}

import QtQuick

// What a tab or a chip tells assistive tools: that it is one of a choice, and whether it is the
// chosen one. A Qt Quick control sets its own check state over the one a page gives, when it is
// made while assistive tools run and when they start later: the chosen chip was not checked
// until the choice changed. This puts it back each time. (The role assistive tools hear is the
// control's own kind's, whatever Accessible.role says: a tab is a PlainTab, a chip a ChoiceChip.)
//   TabButton { id: tab; AccessibleChoice { control: tab; chosen: tab.active; role: Accessible.PageTab } }
QtObject {
    id: choice

    required property Item control
    required property bool chosen
    property int role: Accessible.Button

    function keep() {
        if (!control)
            return
        const said = control.Accessible
        if (said.role !== role)
            said.role = role
        if (!said.checkable)
            said.checkable = true
        if (said.checked !== chosen)
            said.checked = chosen
    }

    onChosenChanged: keep()
    onRoleChanged: keep()
    Component.onCompleted: keep()

    property Connections overwrites: Connections {
        target: choice.control ? choice.control.Accessible : null
        function onRoleChanged() { choice.keep() }
        function onCheckedChanged() { choice.keep() }
    }
}

import QtQuick

// What a tab or a chip tells assistive tools: its role and whether it is the chosen one. A Qt
// Quick control sets its own role and check state over the ones a page gives, when it is made
// while assistive tools run and when they start later: a tab would report as a push button and
// the chosen chip as not checked until the choice changed. This puts them back each time.
//   PlainButton { id: tab; AccessibleChoice { control: tab; chosen: tab.isActive; role: Accessible.PageTab } }
QtObject {
    id: choice

    required property Item control
    required property bool chosen
    property int role: Accessible.Button

    function keep() {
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
        target: choice.control.Accessible
        function onRoleChanged() { choice.keep() }
        function onCheckableChanged() { choice.keep() }
        function onCheckedChanged() { choice.keep() }
    }
}

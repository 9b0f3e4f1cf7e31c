import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.NowPlaying

// A 0 ... 1 slider tinted with one colour; every move of the user goes to `moved` at once.
Slider {
    id: slider

    property color tint: "white"
    property real shown: 0
    // What assistive technology calls it: "Playback Position" or "Volume".
    property string accessibleName: ""

    from: 0
    to: 1
    padding: 0
    implicitHeight: 16
    live: true
    // Tab reaches it and the arrow keys move it; a click does not take the focus.
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName
    // Follows the player's value except while the user holds the knob.
    Binding on value {
        value: slider.shown
        when: !slider.pressed
        restoreMode: Binding.RestoreNone
    }

    background: Item {
        x: slider.leftPadding
        width: slider.availableWidth
        height: slider.height
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.2)
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: slider.enabled ? slider.tint : Qt.rgba(1, 1, 1, 0.3)
            }
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        radius: 6
        color: slider.enabled ? "white" : Qt.rgba(1, 1, 1, 0.4)
        visible: slider.enabled
        FocusRing {
            objectName: "focusRing"
            visible: slider.visualFocus
            radius: width / 2 + 2
        }
    }
}

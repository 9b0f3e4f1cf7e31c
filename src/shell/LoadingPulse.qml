pragma Singleton
import QtQuick

// The one pulse that every loading placeholder follows: the window runs a single animation however
// many placeholders it shows, and none while no shown placeholder pulses. A placeholder that
// pulses calls `join()`, and `leave()` when it stops or goes.
QtObject {
    id: pulse

    readonly property real restingOpacity: 0.45
    property real opacity: restingOpacity
    property int members: 0

    function join() { ++members }
    function leave() { members = Math.max(0, members - 1) }

    readonly property Animation animation: SequentialAnimation {
        running: pulse.members > 0
        loops: Animation.Infinite
        onRunningChanged: if (!running) pulse.opacity = pulse.restingOpacity
        NumberAnimation {
            target: pulse; property: "opacity"
            from: pulse.restingOpacity; to: 0.85; duration: 1000; easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: pulse; property: "opacity"
            from: 0.85; to: pulse.restingOpacity; duration: 1000; easing.type: Easing.InOutQuad
        }
    }
}

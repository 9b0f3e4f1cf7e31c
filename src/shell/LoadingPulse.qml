pragma Singleton
import QtQuick

// The one pulse that every loading placeholder follows: the window runs a single animation however
// many placeholders it shows, and none while no shown placeholder pulses. A placeholder calls
// `follow(itself, true)` while it pulses, and `follow(itself, false)` when it stops or goes; saying
// either twice changes nothing.
QtObject {
    id: pulse

    readonly property real restingOpacity: 0.45
    property real opacity: restingOpacity
    readonly property int followers: following.length
    property var following: []

    function follow(follower, on) {
        const at = following.indexOf(follower)
        if (on && at < 0)
            following = following.concat([follower])
        else if (!on && at >= 0)
            following = following.filter(item => item !== follower)
    }

    readonly property Animation animation: SequentialAnimation {
        running: pulse.followers > 0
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

import QtQuick
import Tunora.NowPlaying

// The times row every player form shares: the elapsed time at the leading edge and the remaining
// time at the trailing one; without a remaining time the elapsed one stands at the trailing edge.
Item {
    id: times

    property string elapsed
    property string remaining
    property bool showsRemaining: true
    property real pixelSize: 11
    property color color: "white"

    implicitWidth: elapsedLabel.implicitWidth + (showsRemaining ? remainingLabel.implicitWidth + 8 : 0)
    implicitHeight: elapsedLabel.implicitHeight

    TimeLabel {
        id: elapsedLabel
        objectName: "elapsed"
        anchors.left: times.showsRemaining ? parent.left : undefined
        anchors.right: times.showsRemaining ? undefined : parent.right
        text: times.elapsed
        pixelSize: times.pixelSize
        color: times.color
    }
    TimeLabel {
        id: remainingLabel
        objectName: "remaining"
        anchors.right: parent.right
        visible: times.showsRemaining
        text: times.remaining
        pixelSize: times.pixelSize
        color: times.color
    }
}

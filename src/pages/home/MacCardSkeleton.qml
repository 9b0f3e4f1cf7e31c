import QtQuick
import Tunora.Shell

// The pulsing rounded placeholder of the home sections while their data is on its way. It pulses
// only while `pulsing` is set (a load runs and the page is shown); otherwise it rests dim, so an
// idle window draws nothing.
Item {
    id: skeleton
    objectName: "macCardSkeleton"

    // The most width it takes; unset (-1) takes all the width offered.
    property real maximumWidth: -1
    property bool pulsing: false
    readonly property real fillOpacity: fill.opacity

    implicitWidth: maximumWidth >= 0 ? maximumWidth : 100
    implicitHeight: 100
    Accessible.ignored: true

    Rectangle {
        id: fill
        width: skeleton.maximumWidth >= 0 ? Math.min(skeleton.maximumWidth, skeleton.width) : skeleton.width
        height: skeleton.height
        radius: 14
        color: AppPalette.cardFill
        opacity: 0.45

        SequentialAnimation on opacity {
            running: skeleton.pulsing && skeleton.visible
            loops: Animation.Infinite
            onRunningChanged: if (!running) fill.opacity = 0.45
            NumberAnimation { from: 0.45; to: 0.85; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.85; to: 0.45; duration: 1000; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        anchors.fill: fill
        radius: 14
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.3)
    }
}

import QtQuick
import Tunora.Shell

// The pulsing rounded placeholder of the home sections while their data is on its way. It pulses
// only while `pulsing` is set (a load runs and the page is shown); otherwise it rests dim, so an
// idle window draws nothing. Every placeholder follows the one shared pulse, and each is one
// rectangle: a page shows dozens of them as it starts.
Item {
    id: skeleton
    objectName: "macCardSkeleton"

    // The most width it takes; unset (-1) takes all the width offered.
    property real maximumWidth: -1
    property bool pulsing: false
    readonly property bool followsPulse: pulsing && visible
    readonly property real fillOpacity: followsPulse ? LoadingPulse.opacity : LoadingPulse.restingOpacity

    implicitWidth: maximumWidth >= 0 ? maximumWidth : 100
    implicitHeight: 100
    // With no accessible role of its own, it is left out of what assistive technology reads.

    onFollowsPulseChanged: LoadingPulse.follow(skeleton, followsPulse)
    Component.onCompleted: LoadingPulse.follow(skeleton, followsPulse)
    Component.onDestruction: LoadingPulse.follow(skeleton, false)

    // The fill fades with the pulse; the outline stays.
    Rectangle {
        width: skeleton.maximumWidth >= 0 ? Math.min(skeleton.maximumWidth, skeleton.width) : skeleton.width
        height: skeleton.height
        radius: 14
        color: Qt.rgba(AppPalette.cardFill.r, AppPalette.cardFill.g, AppPalette.cardFill.b, skeleton.fillOpacity)
        border.width: 1
        border.color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.3)
    }
}

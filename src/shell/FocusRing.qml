import QtQuick
import Tunora.Shell

// The outline a control draws around itself while it holds the keyboard focus. Laid over the
// control, a little outside its edge, so that it shows on any fill.
Rectangle {
    property real inset: -2

    anchors.fill: parent
    anchors.margins: inset
    color: "transparent"
    border.width: 2
    border.color: AppPalette.accent
    z: 100
    Accessible.ignored: true
}

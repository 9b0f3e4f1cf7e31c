import QtQuick
import Tunora.Shell
import Tunora.NowPlaying

// A plain button drawn as its symbol alone, on an optional rounded fill, with its help text shown
// on hover. Keyboard focus, Space and Return come with PlainButton.
PlainButton {
    id: button

    required property string symbol
    property real pixelSize: 14
    property int weight: Font.Normal
    property color color: "white"
    property real frameSize: 0
    property color fill: "transparent"
    property real corner: 0
    property real hoverScale: 1

    implicitWidth: frameSize > 0 ? frameSize : glyph.implicitWidth
    implicitHeight: frameSize > 0 ? frameSize : glyph.implicitHeight
    focusRadius: Math.max(corner, 4) + 2

    background: Rectangle {
        radius: button.corner
        color: button.fill
        visible: button.fill.a > 0
    }
    contentItem: Item {
        SymbolImage {
            id: glyph
            anchors.centerIn: parent
            name: button.symbol
            pixelSize: button.pixelSize
            weight: button.weight
            color: button.color
            scale: button.hovered && button.enabled ? button.hoverScale : 1
            Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
}

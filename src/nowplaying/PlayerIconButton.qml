import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.NowPlaying

// A plain button drawn as its symbol alone, with an optional help text shown on hover.
Item {
    id: button

    required property string symbol
    property real pixelSize: 14
    property int weight: Font.Normal
    property color color: "white"
    property string help: ""
    property real frameSize: 0
    property color fill: "transparent"
    property real corner: 0
    property real hoverScale: 1
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: frameSize > 0 ? frameSize : glyph.implicitWidth
    implicitHeight: frameSize > 0 ? frameSize : glyph.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: help

    Rectangle {
        anchors.fill: parent
        radius: button.corner
        color: button.fill
        visible: button.fill.a > 0
    }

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

    HoverHandler { id: hover }
    TapHandler {
        enabled: button.enabled
        onTapped: button.clicked()
    }
    ToolTip.visible: help.length > 0 && hover.hovered
    ToolTip.text: help
    ToolTip.delay: 700
}

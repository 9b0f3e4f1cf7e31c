import QtQuick
import QtQuick.Shapes

// The outline of a symbol that has no glyph: SVG path data in a 24 by 24 box, drawn `boxSize`
// wide in the middle of its parent.
Shape {
    id: outline

    required property string path
    property bool evenOddFill: false
    property real boxSize: 24
    property color color: "white"

    anchors.centerIn: parent
    width: 24
    height: 24
    scale: boxSize / 24

    ShapePath {
        fillColor: outline.color
        strokeColor: "transparent"
        fillRule: outline.evenOddFill ? ShapePath.OddEvenFill : ShapePath.WindingFill
        PathSvg { path: outline.path }
    }
}

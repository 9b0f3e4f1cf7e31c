import QtQuick
import QtQuick.Shapes
import Tunora.Shell

// A named symbol drawn like text: `pixelSize` is the font size it stands beside.
Item {
    id: symbol

    required property string name
    property real pixelSize: 16
    property int weight: Font.Normal
    property color color: "white"

    // Icon glyphs sit inside a margin of their em square; this brings them to the size of a
    // symbol set beside text of `pixelSize`.
    readonly property real boxSize: Math.round(pixelSize * 1.2)
    readonly property string glyph: SymbolMap.glyph(name)
    readonly property string outline: SymbolMap.svgPath(name)

    implicitWidth: boxSize
    implicitHeight: boxSize

    Text {
        anchors.centerIn: parent
        visible: symbol.glyph.length > 0
        text: symbol.glyph
        textFormat: Text.PlainText
        font.family: SymbolMap.fontFamily
        font.pixelSize: symbol.boxSize
        font.weight: symbol.weight
        color: symbol.color
    }

    Loader {
        anchors.centerIn: parent
        active: symbol.outline.length > 0
        sourceComponent: Shape {
            width: 24
            height: 24
            scale: symbol.boxSize / 24
            ShapePath {
                fillColor: symbol.color
                strokeColor: "transparent"
                fillRule: SymbolMap.evenOddFill(symbol.name) ? ShapePath.OddEvenFill : ShapePath.WindingFill
                PathSvg { path: symbol.outline }
            }
        }
    }
}

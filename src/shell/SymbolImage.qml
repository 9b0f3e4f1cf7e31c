import QtQuick
import Tunora.Shell

// A named symbol drawn like text: `pixelSize` is the font size it stands beside. A window shows
// dozens, so a symbol is one text item; the few drawn as outlines make their shape when named.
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
        // The icon font has a single weight: every weight from bold up draws it emboldened alike,
        // and the lighter ones draw it as it is. Asked for by name, each would load the face again.
        font.weight: symbol.weight >= Font.Bold ? Font.Bold : Font.Normal
        color: symbol.color
    }

    // From a file of its own, so that the shapes module loads only where an outline is shown.
    property Item outlineShape: null
    function showOutline() {
        if (outlineShape) {
            // Gone from the next frame on, though deleted only later.
            outlineShape.visible = false
            outlineShape.destroy()
            outlineShape = null
        }
        if (outline.length === 0)
            return
        outlineShape = Qt.createComponent("SymbolOutline.qml").createObject(symbol, {
            path: outline, evenOddFill: SymbolMap.evenOddFill(name)
        })
        outlineShape.boxSize = Qt.binding(() => symbol.boxSize)
        outlineShape.color = Qt.binding(() => symbol.color)
    }
    onOutlineChanged: showOutline()
    Component.onCompleted: showOutline()
}

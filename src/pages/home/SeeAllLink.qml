import QtQuick
import Tunora.Shell
import Tunora.Pages

// The "See all" link of a home section heading: the text and an arrow.
PlainButton {
    id: link
    focusPolicy: Qt.StrongFocus

    property string label: "See all"
    property color color: AppPalette.secondaryText
    property int weight: Font.DemiBold

    text: label
    Accessible.role: Accessible.Link
    // The text's baseline, which a heading's row lines up with the heading's own.
    baselineOffset: topPadding + labelText.y + labelText.baselineOffset
    contentItem: Row {
        spacing: 4
        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: link.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: link.weight
            color: link.color
        }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.right"
            pixelSize: 13
            weight: link.weight
            color: link.color
        }
    }
}

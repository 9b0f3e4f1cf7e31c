import QtQuick
import Tunora.Shell as Shell

// One chip of a row of choices (a sort, a search filter, a genre): a capsule that says whether it
// is the chosen one, to the eye and to assistive tools. `tinted` chips mark the choice with a
// tinted face and an outline instead of filling with the accent.
Shell.ChoiceChip {
    id: chip

    required property string label
    required property bool selected
    property bool tinted: false
    property int fontPixelSize: 12

    text: label
    focusRadius: height / 2 + 2
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    chosen: selected

    background: Rectangle {
        radius: height / 2
        color: !chip.selected ? Qt.rgba(1, 1, 1, chip.tinted ? 0.05 : 0.06)
               : chip.tinted ? Qt.rgba(Shell.AppPalette.accent.r, Shell.AppPalette.accent.g, Shell.AppPalette.accent.b, 0.2)
               : Shell.AppPalette.accent
        border.width: chip.tinted ? 1 : 0
        border.color: chip.selected ? Shell.AppPalette.accent : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
    contentItem: Text {
        text: chip.label
        textFormat: Text.PlainText
        font.pixelSize: chip.fontPixelSize
        font.weight: chip.selected ? Font.Bold : Font.Medium
        color: !chip.selected ? Shell.AppPalette.secondaryText : chip.tinted ? Shell.AppPalette.accent : Shell.AppPalette.background
    }
}

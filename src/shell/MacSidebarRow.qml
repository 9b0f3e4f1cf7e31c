import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// One section of the sidebar: its symbol and title, accent-coloured while selected, lit on hover.
PlainButton {
    id: row

    required property int item
    required property string title
    required property string systemImage
    required property bool isSelected

    readonly property color rowColor: isSelected ? AppPalette.accent
                                                 : hovered ? "white" : AppPalette.artistGrey

    // The symbol in a 20 point column 24 from the leading edge, the title 14 after it; a
    // window shows a row per section, so a row positions its few items itself.
    implicitWidth: 24 + 20 + 14 + titleText.implicitWidth + 14 + 24
    implicitHeight: Math.max(icon.implicitHeight, titleText.implicitHeight) + 20
    accessibleName: title
    focusRadius: 8
    // A click takes the focus, without a ring: the ring does not stay on the row Tab left it on,
    // and Tab goes on from the row clicked.
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        x: 10
        width: row.width - 20
        height: row.height
        radius: 8
        color: row.hovered && !row.isSelected ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    contentItem: Item {
        SymbolImage {
            id: icon
            x: 24 + Math.floor((20 - width) / 2)
            y: (parent.height - height) / 2
            name: row.systemImage
            pixelSize: 16
            weight: row.isSelected ? Font.Bold : Font.Medium
            color: row.rowColor
        }

        Text {
            id: titleText
            objectName: "title"
            x: 24 + 20 + 14
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: row.isSelected ? Font.DemiBold : Font.Medium
            color: row.rowColor
        }

        Rectangle {
            objectName: "selectionBar"
            visible: row.isSelected
            anchors.right: parent.right
            width: 3
            height: parent.height
            color: AppPalette.accent
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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

    implicitWidth: label.implicitWidth + 48
    implicitHeight: label.implicitHeight + 20
    accessibleName: title
    focusRadius: 8

    background: Rectangle {
        x: 10
        width: row.width - 20
        height: row.height
        radius: 8
        color: row.hovered && !row.isSelected ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    contentItem: Item {
        RowLayout {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 14

            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: icon.implicitHeight
                SymbolImage {
                    id: icon
                    anchors.centerIn: parent
                    name: row.systemImage
                    pixelSize: 16
                    weight: row.isSelected ? Font.Bold : Font.Medium
                    color: row.rowColor
                }
            }

            Text {
                objectName: "title"
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: row.isSelected ? Font.DemiBold : Font.Medium
                color: row.rowColor
            }

            Item {
                Layout.fillWidth: true
            }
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

import QtQuick
import Tunora.Shell

// One curated genre as a gradient tile: its symbol, name and one-line description. Hovered, it
// grows a little, its outline brightens and its arrow lights up, on a spring. The page makes it
// the label of a link that opens the genre's songs.
Item {
    id: tile
    objectName: "genreTileCard"

    // A curated genre: id, name, subtitle, startColor, endColor, icon.
    required property var genre

    readonly property bool isHovered: hover.hovered

    implicitWidth: 240
    implicitHeight: 128
    height: 128

    HoverHandler { id: hover }

    Item {
        id: body
        anchors.fill: parent
        scale: tile.isHovered ? 1.02 : 1.0
        Behavior on scale { SpringAnimation { spring: 5; damping: 0.55; epsilon: 0.002 } }

        RoundedGradient {
            objectName: "gradient"
            anchors.fill: parent
            radius: 18
            startColor: tile.genre.startColor
            endColor: tile.genre.endColor
        }

        Rectangle {
            objectName: "outline"
            anchors.fill: parent
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, outlineOpacity)
            property real outlineOpacity: tile.isHovered ? 0.4 : 0.1
            Behavior on outlineOpacity { SpringAnimation { spring: 5; damping: 0.55; epsilon: 0.005 } }
        }

        Item {
            anchors.fill: parent
            anchors.margins: 18

            SymbolImage {
                objectName: "icon"
                anchors.left: parent.left
                anchors.top: parent.top
                name: tile.genre.icon
                pixelSize: 22
                weight: Font.Bold
                color: Qt.rgba(1, 1, 1, 0.9)
            }
            SymbolImage {
                objectName: "arrow"
                anchors.right: parent.right
                anchors.top: parent.top
                name: "arrow.right.circle.fill"
                pixelSize: 18
                color: "white"
                opacity: tile.isHovered ? 1 : 0.3
                Behavior on opacity { SpringAnimation { spring: 5; damping: 0.55; epsilon: 0.005 } }
            }

            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 4

                Text {
                    objectName: "name"
                    width: parent.width
                    text: tile.genre.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 18
                    font.weight: Font.Black
                    color: "white"
                }
                Text {
                    objectName: "subtitle"
                    width: parent.width
                    text: tile.genre.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
        }
    }
}

import QtQuick
import Tunora.Shell

// An artist of the results: a round portrait over the name. The page makes it the label of a
// link that opens the artist.
Item {
    id: card
    objectName: "searchArtistCard"

    // An artist: id, name, slug, avatarURL (empty without one).
    required property var artist

    readonly property bool isHovered: hover.hovered

    implicitWidth: 150
    implicitHeight: column.implicitHeight + 24

    HoverHandler { id: hover }

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        radius: 16
        color: card.isHovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    Column {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 110
            height: 110

            RemoteImage {
                anchors.fill: parent
                url: card.artist.avatarURL
                cornerRadius: 55
                placeholderSymbol: "music.note"
                targetPixels: 240
            }
            Rectangle {
                objectName: "ring"
                anchors.fill: parent
                radius: 55
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b,
                                      card.isHovered ? 0.8 : 0.2)
            }
        }
        Text {
            objectName: "name"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.artist.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: Font.Bold
            color: card.isHovered ? AppPalette.accent : "white"
        }
    }
}

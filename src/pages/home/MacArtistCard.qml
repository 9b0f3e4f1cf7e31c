import QtQuick
import Tunora.Shell
import Tunora.Pages

// One featured artist: the portrait, which grows a little under the pointer, and the name.
// The whole card opens the artist.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "macArtistCard"

    // An artist value of MacHomeViewModel.artists.
    required property var artist
    required property QtObject navigator

    readonly property bool isHovered: hovered

    width: 140
    implicitHeight: 140 + 10 + nameText.implicitHeight
    text: artist.name
    Accessible.role: Accessible.Link
    focusRadius: 22
    onClicked: card.navigator.push({ kind: "artist", value: card.artist.slug })

    contentItem: Item {
        Item {
            objectName: "portrait"
            width: 140
            height: 140
            clip: true
            RemoteImage {
                objectName: "portraitImage"
                anchors.fill: parent
                url: card.artist.avatarURL
                cornerRadius: 20
                placeholderSymbol: "person.fill"
                targetPixels: 400
                scale: card.isHovered ? 1.05 : 1.0
                Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            }
        }
        Text {
            id: nameText
            objectName: "artistName"
            y: 150
            width: 140
            text: card.artist.name
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.weight: Font.Bold
            color: card.isHovered ? AppPalette.accent : "white"
        }
    }
}

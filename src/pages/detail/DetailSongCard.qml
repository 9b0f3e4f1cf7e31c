import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// A song of the "More by" strip: its cover, title and caption line; a click opens its page.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus

    // A DetailSongListModel row.
    required property var cardSong
    property LocalArtworkLookup downloads: null

    width: 156
    text: cardSong.title
    focusRadius: 14

    contentItem: ColumnLayout {
        spacing: 7
        Artwork {
            song: card.cardSong
            downloads: card.downloads
            size: 156
            corner: 12
        }
        Text {
            Layout.preferredWidth: 156
            text: card.cardSong.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            Layout.preferredWidth: 156
            text: card.cardSong.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.58)
        }
    }
}

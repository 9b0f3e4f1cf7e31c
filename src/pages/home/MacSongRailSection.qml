import QtQuick
import Tunora.Shell
import Tunora.Pages

// A titled, horizontally scrolling row of song cards: the signed-in user's "For You".
Column {
    id: section
    objectName: "macSongRailSection"

    required property string title
    property string subtitle: ""
    // A SongCardListModel: every song, in order.
    required property var songs
    required property QtObject navigator
    property string currentSongID: ""
    property bool isPlaying: false
    property LocalArtworkLookup downloads: null

    signal play(string songID)

    spacing: 14

    Column {
        spacing: 2
        Text {
            objectName: "railTitle"
            text: section.title
            textFormat: Text.PlainText
            font.pixelSize: 26
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "railSubtitle"
            visible: section.subtitle.length > 0
            text: section.subtitle
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
    }

    ListView {
        objectName: "railRow"
        width: section.width
        height: 165 + 8 + 42
        orientation: ListView.Horizontal
        spacing: 18
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.songs
        // The row's "song" goes to the card's own required property.
        delegate: MacSongGridCard {
            required property string songID
            navigator: section.navigator
            currentSongID: section.currentSongID
            isPlaying: section.isPlaying
            downloads: section.downloads
            onPlay: section.play(songID)
        }
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Library
import Tunora.Pages

// A compact home rail of song cards: cover, title and artist; a card opens its song, and a right
// click, the Menu key or Shift+F10 opens the song's action menu. A card asks the library for its
// song's like and save state when it is built and when its song changes. No screen of the
// desktop app shows it.
Column {
    id: rail
    objectName: "songRail"

    required property real cardWidth
    required property real cardHeight
    required property string title
    property string subtitle: ""
    // A SongCardListModel.
    required property var songs
    // The recommendation the songs came from, handed on to the song page and the menus; empty
    // without one.
    property string recommendationID: ""
    required property QtObject navigator
    property LocalArtworkLookup downloads: null
    // The playback controller, which the cards' menus play and queue on.
    property QtObject player: null
    // The user's library: the menus' like and save state.
    property QtObject preferences: LibraryController

    spacing: 12

    // The read stops when the card that asked goes away.
    function loadSongState(songID, card) {
        if (preferences && songID.length > 0)
            preferences.loadSongState(songID, card)
    }

    SectionHeading {
        width: rail.width
        title: rail.title
        subtitle: rail.subtitle
    }

    Text {
        objectName: "emptyRail"
        visible: !rail.songs || rail.songs.count === 0
        leftPadding: 18
        rightPadding: 18
        text: "Nothing here yet."
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: AppPalette.secondaryText
    }

    ListView {
        objectName: "railRow"
        visible: !!rail.songs && rail.songs.count > 0
        width: rail.width
        height: rail.cardHeight + 8
        leftMargin: 18
        rightMargin: 18
        orientation: ListView.Horizontal
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rail.songs
        delegate: PlainButton {
            id: songCard
            required property var song
            required property var record
            readonly property string songID: song.id
            focusPolicy: Qt.StrongFocus
            objectName: "songRailCard"
            width: rail.cardWidth
            height: rail.cardHeight
            clip: true
            text: songCard.song.title
            Accessible.role: Accessible.Link
            onClicked: rail.navigator.push({ kind: "song", value: songCard.song.slug,
                                             recommendationID: rail.recommendationID })
            Keys.onPressed: (event) => contextMenu.handleKey(event)
            // Also when the card is made: the id is set then.
            onSongIDChanged: rail.loadSongState(songID, songCard)

            ContextMenuArea {
                id: contextMenu
                menu: SongActionItems {
                    song: songCard.record
                    recommendationID: rail.recommendationID.length > 0 ? rail.recommendationID : undefined
                    navigator: rail.navigator
                    player: rail.player
                    library: rail.preferences
                }
            }
            contentItem: Column {
                spacing: 7
                Artwork {
                    song: songCard.song
                    downloads: rail.downloads
                    size: rail.cardWidth
                    corner: 18
                }
                Text {
                    width: rail.cardWidth
                    text: songCard.song.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Text {
                    objectName: "artistName"
                    width: rail.cardWidth
                    text: songCard.song.artistName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}

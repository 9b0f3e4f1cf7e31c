import QtQuick
import Tunora.Shell
import Tunora.Pages

// A song as a square tile of the trending and songs grids: the cover opens the song; over the
// hovered cover, and on the cover of the song that is playing, a dimming layer with the play
// button. Only the square counts as hovering the tile.
Item {
    id: tile
    objectName: "searchSongGridItem"

    // A card value of SongCardListModel.
    required property var song
    // The song is the player's current one and playing.
    required property bool isPlayingSong
    required property QtObject navigator
    property LocalArtworkLookup downloads: null

    readonly property bool isHovered: squareHover.hovered
    // Also while the keyboard is on the cover or its play button, so Tab reaches the button.
    readonly property bool showsOverlay: isHovered || isPlayingSong || coverLink.activeFocus || playButton.activeFocus
    readonly property real textBlockHeight: 36

    // The play button: the page plays the song anew as a one-entry queue.
    signal play()

    implicitWidth: 200
    implicitHeight: width + 10 + textBlockHeight

    Item {
        id: square
        objectName: "square"
        width: tile.width
        height: width

        HoverHandler { id: squareHover }

        PlainButton {
            id: coverLink
            focusPolicy: Qt.StrongFocus
            objectName: "coverLink"
            anchors.fill: parent
            focusRadius: 16
            text: tile.song.title
            Accessible.role: Accessible.Link
            onClicked: tile.navigator.push({ kind: "song", value: tile.song.slug })
            contentItem: Artwork {
                song: tile.song
                downloads: tile.downloads
                size: square.width
                corner: 14
            }
        }

        // Takes no clicks: the cover's link stays under it.
        Rectangle {
            objectName: "dimming"
            anchors.fill: parent
            visible: tile.showsOverlay
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        PlainButton {
            id: playButton
            focusPolicy: Qt.StrongFocus
            objectName: "playButton"
            anchors.centerIn: parent
            visible: tile.showsOverlay
            width: 42
            height: 42
            focusRadius: 12
            text: tile.isPlayingSong ? "Pause " + tile.song.title : "Play " + tile.song.title
            onClicked: tile.play()
            contentItem: Rectangle {
                radius: 10
                color: AppPalette.accent
                SymbolImage {
                    objectName: "playSymbol"
                    anchors.centerIn: parent
                    name: tile.isPlayingSong ? "pause.fill" : "play.fill"
                    pixelSize: 18
                    weight: Font.Bold
                    color: AppPalette.background
                }
            }
        }
    }

    Column {
        y: square.height + 10
        width: tile.width
        height: tile.textBlockHeight
        spacing: 2

        PlainButton {
            focusPolicy: Qt.StrongFocus
            objectName: "titleLink"
            width: Math.min(implicitWidth, parent.width)
            text: tile.song.title
            Accessible.role: Accessible.Link
            onClicked: tile.navigator.push({ kind: "song", value: tile.song.slug })
            contentItem: Text {
                objectName: "title"
                text: tile.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Bold
                color: tile.isHovered ? AppPalette.accent : "white"
            }
        }
        Text {
            objectName: "artistName"
            width: parent.width
            text: tile.song.artistName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Pages

// The wide card of the first song found: its cover with a play button, "SONG" and its genre, the
// title that opens the song, and the artist that opens the artist when the artist has a slug.
Rectangle {
    id: card
    objectName: "topResultCard"

    // A card value of the song with `primaryGenre` (empty without one).
    required property var song
    // The song is the player's current one and playing.
    required property bool isPlayingSong
    required property QtObject navigator
    property LocalArtworkLookup downloads: null

    readonly property bool isHovered: hover.hovered

    // The play button: the page plays the song anew as a one-entry queue.
    signal play()

    implicitWidth: 480
    implicitHeight: row.implicitHeight + 36
    radius: 18
    color: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    border.width: 1
    border.color: AppPalette.border

    HoverHandler { id: hover }

    Row {
        id: row
        x: 18
        y: 18
        width: card.width - 36
        spacing: 20

        Item {
            width: 100
            height: 100
            anchors.verticalCenter: parent.verticalCenter

            Artwork {
                anchors.fill: parent
                song: card.song
                downloads: card.downloads
                size: 100
                corner: 12
            }
            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "playButton"
                anchors.centerIn: parent
                width: 40
                height: 40
                focusRadius: 22
                text: card.isPlayingSong ? "Pause " + card.song.title : "Play " + card.song.title
                opacity: card.isHovered ? 1 : 0.8
                onClicked: card.play()
                contentItem: Rectangle {
                    radius: 20
                    color: AppPalette.accent
                    SymbolImage {
                        objectName: "playSymbol"
                        anchors.centerIn: parent
                        name: card.isPlayingSong ? "pause.fill" : "play.fill"
                        pixelSize: 16
                        weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 120
            spacing: 6

            Row {
                spacing: 6
                Text {
                    text: "SONG"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Black
                    font.letterSpacing: 1
                    color: AppPalette.accent
                }
                Text {
                    objectName: "genre"
                    visible: (card.song.primaryGenre ?? "").length > 0
                    text: "\u2022 " + (card.song.primaryGenre ?? "")
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: AppPalette.secondaryText
                }
            }

            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "titleLink"
                width: Math.min(implicitWidth, parent.width)
                text: card.song.title
                Accessible.role: Accessible.Link
                onClicked: card.navigator.push({ kind: "song", value: card.song.slug })
                contentItem: Text {
                    objectName: "title"
                    text: card.song.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: "white"
                }
            }

            Row {
                width: parent.width
                spacing: 6
                Text {
                    id: byText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "By"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: AppPalette.secondaryText
                }
                Text {
                    objectName: "artistName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - byText.width - 6)
                    visible: !card.song.hasArtist || card.song.artistSlug.length === 0
                    text: card.song.artistName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "artistLink"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - byText.width - 6)
                    visible: card.song.hasArtist && card.song.artistSlug.length > 0
                    text: card.song.artistName
                    Accessible.role: Accessible.Link
                    onClicked: card.navigator.push({ kind: "artist", value: card.song.artistSlug })
                    contentItem: Text {
                        text: card.song.artistName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.9)
                    }
                }
            }
        }
    }
}

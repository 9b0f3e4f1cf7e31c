import QtQuick
import Tunora.Shell
import Tunora.Pages

// One song of the home rails and grids: the cover with the title and artist below. Over the
// hovered cover: the cover dimmed, the play and heart counts at its foot and a play button in its
// centre. The cover and the title open the song; the play button always plays it anew. From the
// keyboard the cover is the card's play button (what a click on the hovered artwork does) and the
// title its way to the song page.
Item {
    id: card
    objectName: "macSongGridCard"

    // A card value of SongCardListModel.
    required property var song
    required property QtObject navigator
    // The player's current song and whether it plays: the button shows "pause.fill" only then.
    property string currentSongID: ""
    property bool isPlaying: false
    property LocalArtworkLookup downloads: null

    readonly property bool isHovered: coverHover.hovered
    readonly property bool isPlayingSong: isPlaying && currentSongID.length > 0 && currentSongID === song.id

    signal play()

    width: 165
    implicitHeight: 165 + 8 + titleBlock.implicitHeight

    Item {
        id: cover
        objectName: "cover"
        width: 165
        height: 165

        HoverHandler { id: coverHover }

        PlainButton {
            id: coverLink
            focusPolicy: Qt.StrongFocus
            objectName: "coverLink"
            anchors.fill: parent
            focusRadius: 14
            text: card.song.title
            Accessible.role: Accessible.Button
            Accessible.description: "Return or Space plays the song; its title opens the song page."
            // Keys and the Press action play, whatever input came before.
            onClicked: card.play()
            contentItem: Artwork {
                song: card.song
                downloads: card.downloads
                size: 165
                corner: 12
            }
            // The pointer lands on the artwork around the play button only to open the page: it
            // is taken here, before the button sees it.
            MouseArea {
                objectName: "coverPointer"
                anchors.fill: parent
                onClicked: card.navigator.push({ kind: "song", value: card.song.slug })
            }
        }

        // The dimming and the counts take no clicks: the cover's link lies under them.
        Rectangle {
            objectName: "dimming"
            anchors.fill: parent
            visible: card.isHovered
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        Row {
            objectName: "counts"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            visible: card.isHovered
            spacing: 10

            Row {
                spacing: 3
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play.fill"
                    pixelSize: 9
                    color: AppPalette.accent
                }
                Text {
                    objectName: "playCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.song.playCountText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Row {
                spacing: 3
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "heart.fill"
                    pixelSize: 9
                    color: AppPalette.accent
                }
                Text {
                    objectName: "heartCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.song.heartCountText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }

        PlainButton {
            objectName: "playButton"
            anchors.centerIn: parent
            width: 44
            height: 44
            // Shown while hovered, and while the cover, which plays from the keyboard, has the focus.
            // The pointer's alone: the cover is its stop for Tab.
            focusPolicy: Qt.NoFocus
            opacity: card.isHovered || coverLink.activeFocus ? 1 : 0
            focusRadius: 12
            text: "Play " + card.song.title
            scale: card.isHovered ? 1.05 : 1.0
            onClicked: card.play()
            contentItem: Rectangle {
                radius: 10
                color: AppPalette.accent
                SymbolImage {
                    objectName: "playSymbol"
                    anchors.centerIn: parent
                    name: card.isPlayingSong ? "pause.fill" : "play.fill"
                    pixelSize: 18
                    weight: Font.Bold
                    color: AppPalette.background
                }
            }
        }
    }

    PlainButton {
        id: titleBlock
        focusPolicy: Qt.StrongFocus
        objectName: "titleLink"
        y: cover.height + 8
        width: card.width
        text: card.song.title
        Accessible.role: Accessible.Link
        onClicked: card.navigator.push({ kind: "song", value: card.song.slug })
        contentItem: Column {
            spacing: 3
            Text {
                objectName: "title"
                width: card.width
                text: card.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: card.isHovered ? AppPalette.accent : "white"
            }
            Text {
                objectName: "artistName"
                width: card.width
                text: card.song.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Pages

// One song of a station: cover, title, artist and genre, and a play button. The whole row plays
// the station from this song.
PlainButton {
    id: row
    focusPolicy: Qt.StrongFocus
    objectName: "stationSongRow"

    // A value of StationDetailViewModel.songs.
    required property var song
    property QtObject downloads: null

    signal play()

    text: song.title + ", " + song.artistName
    focusRadius: 12
    implicitHeight: 62
    onClicked: row.play()

    background: Rectangle {
        color: row.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        radius: 10
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
    }

    contentItem: Item {
        Artwork {
            id: cover
            x: 0
            anchors.verticalCenter: parent.verticalCenter
            song: row.song.cover
            downloads: row.downloads
            size: 50
            corner: 6
        }
        Column {
            anchors.left: cover.right
            anchors.leftMargin: 12
            anchors.right: playGlyph.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "songTitle"
                width: parent.width
                text: row.song.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "white"
                elide: Text.ElideRight
            }
            // The artist and the genre share the line; a long one leaves the other half at least.
            Row {
                id: byline
                width: parent.width
                spacing: 6
                readonly property bool hasGenre: row.song.primaryGenre.length > 0
                readonly property real room: Math.max(0, width - (hasGenre ? dot.width + 2 * spacing : 0))
                Text {
                    width: Math.min(implicitWidth, byline.hasGenre ? Math.max(byline.room / 2, byline.room - genre.implicitWidth)
                                                                   : byline.room)
                    text: row.song.artistName
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                    elide: Text.ElideRight
                }
                Text {
                    id: dot
                    visible: byline.hasGenre
                    text: "·"
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                    opacity: 0.6
                }
                Text {
                    id: genre
                    objectName: "songGenre"
                    visible: byline.hasGenre
                    width: Math.min(implicitWidth, Math.max(0, byline.width - x))
                    text: row.song.primaryGenre
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }
        }
        Rectangle {
            id: playGlyph
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.08)
            border.width: 1
            border.color: AppPalette.border
            SymbolImage {
                anchors.centerIn: parent
                name: "play.fill"
                pixelSize: 14
                color: AppPalette.accent
            }
        }
    }
}

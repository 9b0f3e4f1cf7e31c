import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// One song of a genre's list: cover, title and "Song · <artist>". The whole row opens the song.
PlainButton {
    id: row
    objectName: "genreSongRow"

    // A card value of SongCardListModel.
    required property var song
    property LocalArtworkLookup downloads: null

    readonly property string subtitle: "Song · " + (song.hasArtist ? song.artistName : "Unknown Artist")

    text: song.title + ", " + subtitle
    Accessible.role: Accessible.Link
    implicitHeight: Math.max(62, content.implicitHeight + 6)
    focusCorner: 10

    background: Rectangle {
        color: row.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        radius: 10
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        Artwork {
            Layout.alignment: Qt.AlignVCenter
            song: row.song
            downloads: row.downloads
            size: 56
            corner: 10
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: row.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }

        Item { Layout.minimumWidth: 6 }
    }
}

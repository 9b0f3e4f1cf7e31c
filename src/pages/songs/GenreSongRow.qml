import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library
import Tunora.Pages

// One song of a genre's list: cover, title, "Song · <artist>" and the song's action menu. The
// whole row opens the song; a right click, the Menu key or Shift+F10 opens the menu too.
PlainButton {
    id: row
    focusPolicy: Qt.StrongFocus
    objectName: "genreSongRow"

    // A card value of SongCardListModel, and the song itself (its `record`) for the menu.
    required property var song
    required property var record
    property LocalArtworkLookup downloads: null
    // The enclosing stack's navigator, where the menu's "Go to Artist" pushes the artist.
    property QtObject navigator: null
    property QtObject player: null

    readonly property string subtitle: "Song · " + song.artistName

    text: song.title + ", " + subtitle
    Accessible.role: Accessible.Link
    implicitHeight: Math.max(62, content.implicitHeight + 6)
    focusRadius: 12
    Keys.onPressed: (event) => contextMenu.handleKey(event)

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

        SongActionMenu {
            id: menuButton
            Layout.alignment: Qt.AlignVCenter
            song: row.record
            foregroundStyle: "white"
            circularBackground: false
            navigator: row.navigator
            player: row.player
        }
    }

    ContextMenuArea {
        id: contextMenu
        menu: menuButton.menu
    }
}

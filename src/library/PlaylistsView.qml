import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library

// The user's playlists as the profile summary lists them; a row opens the playlist's page, which
// shows its name and its number of songs.
LibraryPageFrame {
    id: page
    objectName: "playlistsView"
    title: "Playlists"

    // A tunora::ProfileSummary, or undefined while the profile has none.
    property var summary: undefined
    property QtObject navigator: null
    property bool isOnScreen: true

    readonly property PlaylistsModel model: PlaylistsModel { summary: page.summary }

    // Asks for a playlist's page; the profile's stack shows PlaylistDetailPlaceholder for it.
    signal playlistOpened(string name, int count)

    function openPlaylist(row) {
        const playlist = model.playlistAt(row)
        playlistOpened(playlist.name, playlist.count)
        if (navigator)
            navigator.push({ kind: "playlist", name: playlist.name, count: playlist.count })
    }

    LibraryEmptyState {
        objectName: "emptyState"
        visible: page.model.isEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        symbol: "music.note.list"
        title: "No playlists yet."
        description: "Create a playlist to organize music you love."
    }

    KeyboardListView {
        id: rows
        objectName: "rows"
        visible: !page.model.isEmpty
        anchors.fill: parent
        clip: true
        model: page.model
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.name: page.listName
        onRowActivated: (index) => page.openPlaylist(index)

        delegate: PlainButton {
            id: row
            // The list is the Tab stop; its arrows move between the rows.
            focusPolicy: Qt.NoFocus
            required property int index
            required property string playlistID
            required property string name
            required property string detailText
            objectName: "row:" + playlistID
            width: rows.width
            height: 64
            leftPadding: 20
            rightPadding: 20
            accessibleName: name
            Accessible.role: Accessible.Link
            onClicked: page.openPlaylist(index)

            background: Rectangle {
                color: row.hovered || rows.hasKeyboardRow(row.index) ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                FocusRing {
                    visible: rows.hasKeyboardRow(row.index)
                }
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 10
                    color: AppPalette.cardFill
                    border.width: 1
                    border.color: AppPalette.border
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "music.note.list"
                        pixelSize: 15
                        color: AppPalette.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "name"
                        Layout.fillWidth: true
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Text {
                        objectName: "detail"
                        Layout.fillWidth: true
                        text: row.detailText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library

// The songs the user listened to: the profile service's history, or, until it brings any, the
// player's own recently played songs. Each row opens its song. Loads each time it comes on screen.
LibraryPageFrame {
    id: page
    objectName: "historyView"
    title: "History"

    // The profile service; null when the app has no web API.
    property QtObject repository: null
    // The player, whose recently played songs stand in for the server's history.
    property QtObject player: null
    property QtObject navigator: null
    property bool isOnScreen: true
    // The offline store, for downloaded covers.
    property LocalArtworkLookup downloads: null

    readonly property HistoryViewModel model: HistoryViewModel {
        repository: page.repository
        player: page.player
    }

    onIsOnScreenChanged: isOnScreen ? model.load() : model.cancel()
    Component.onCompleted: if (isOnScreen) model.load()

    function openSong(row) {
        if (navigator && row < model.songs.length)
            navigator.push({ kind: "song", value: model.songs[row].slug })
    }

    BusyIndicator {
        objectName: "loading"
        visible: page.model.isLoading
        running: visible
        anchors.centerIn: parent
        palette.dark: AppPalette.accent
        Accessible.name: "Loading"
    }

    LibraryEmptyState {
        objectName: "emptyState"
        visible: !page.model.isLoading && page.model.isEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        symbol: "clock"
        title: "No history yet."
        description: "Songs you play will appear here."
    }

    KeyboardListView {
        id: rows
        objectName: "rows"
        visible: !page.model.isLoading && !page.model.isEmpty
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.name: page.listName
        model: page.model.songs
        onRowActivated: (index) => page.openSong(index)

        delegate: PlainButton {
            id: row
            // The list is the Tab stop; its arrows move between the rows.
            focusPolicy: Qt.NoFocus
            required property int index
            required property var modelData
            objectName: "row:" + modelData.id
            width: rows.width
            height: 64
            leftPadding: 20
            rightPadding: 20
            accessibleName: modelData.title
            Accessible.role: Accessible.Link
            onClicked: page.openSong(index)

            background: Rectangle {
                color: row.hovered || rows.hasKeyboardRow(row.index) ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                FocusRing { visible: rows.hasKeyboardRow(row.index) }
            }
            contentItem: RowLayout {
                spacing: 12
                Artwork {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    song: row.modelData
                    downloads: page.downloads
                    size: 48
                    corner: 8
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Text {
                        objectName: "artistName"
                        Layout.fillWidth: true
                        text: row.modelData.artistName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                    }
                }
                SymbolImage {
                    name: "chevron.right"
                    pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// The songs of one genre, found by a catalogue search for its name each time the page comes on
// screen. While a load runs the spinner stands in for the list; a failure hides the list behind
// its message and a way to try again.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "genreSongsView"

    required property QtObject navigator
    required property string genre
    property bool isOnScreen: false
    property QtObject library: null
    // The playback controller, which the rows' menus play and queue on.
    property QtObject player: null
    property LocalArtworkLookup downloads: null

    readonly property GenreSongsViewModel model: GenreSongsViewModel {
        library: page.library
        genre: page.genre
        isOnScreen: page.isOnScreen
    }
    // The rows of the last load stay while the page loads again, so the list keeps its place.
    readonly property bool showsRows: !model.hasError && model.songs.count > 0

    color: AppPalette.background

    ListView {
        id: list
        objectName: "genreSongList"
        anchors.fill: parent
        leftMargin: 24
        rightMargin: 24
        bottomMargin: 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.model.hasError ? null : page.model.songs
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width - list.leftMargin - list.rightMargin
            height: titleText.implicitHeight + 40

            Text {
                id: titleText
                objectName: "title"
                x: 8
                y: 28
                width: parent.width - 16
                text: page.genre
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 28
                font.weight: Font.Bold
                color: "white"
            }
        }

        delegate: Item {
            required property var song
            required property var record
            width: list.width - list.leftMargin - list.rightMargin
            height: songRow.implicitHeight + 1

            GenreSongRow {
                id: songRow
                width: parent.width
                song: parent.song
                record: parent.record
                downloads: page.downloads
                navigator: page.navigator
                player: page.player
                onClicked: page.navigator.push({ kind: "song", value: parent.song.slug })
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 68
                width: parent.width - 68
                height: 1
                color: AppPalette.border
            }
        }

        footer: Loader {
            width: list.width - list.leftMargin - list.rightMargin
            active: !page.showsRows
            sourceComponent: page.model.isLoading ? loadingRow
                             : page.model.hasError ? errorRow
                             : emptyRow
        }
    }

    Component {
        id: loadingRow
        Item {
            objectName: "loadingRow"
            implicitHeight: 80
            BusyIndicator {
                anchors.centerIn: parent
                running: true
                palette.dark: AppPalette.orange
            }
        }
    }

    Component {
        id: errorRow
        ErrorStateView {
            objectName: "errorState"
            message: page.model.errorMessage
            onRetry: page.model.load()
        }
    }

    Component {
        id: emptyRow
        Item {
            objectName: "emptyState"
            implicitHeight: emptyColumn.implicitHeight + 64

            ColumnLayout {
                id: emptyColumn
                anchors.centerIn: parent
                spacing: 10

                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "music.note.list"
                    pixelSize: 40
                    color: AppPalette.secondaryText
                }
                Text {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "No " + page.genre + " songs yet"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }
    }
}

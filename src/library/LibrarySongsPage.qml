import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library

// The liked or saved songs of the profile summary it was given, in the summary's order; each row
// opens its song. Follows the summary only, not likes and saves made elsewhere.
LibraryPageFrame {
    id: page

    // A tunora::ProfileSummary, or undefined while the profile has none.
    property var summary: undefined
    property QtObject navigator: null
    property bool isOnScreen: true
    required property int list
    required property string emptySymbol
    required property string emptyTitle
    required property string emptyDescription

    readonly property LibrarySongsModel model: LibrarySongsModel {
        summary: page.summary
        list: page.list
    }

    function openSong(row) {
        if (navigator)
            navigator.push({ kind: "song", value: model.slugAt(row) })
    }

    LibraryEmptyState {
        objectName: "emptyState"
        visible: page.model.isEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        symbol: page.emptySymbol
        title: page.emptyTitle
        description: page.emptyDescription
    }

    KeyboardListView {
        id: rows
        objectName: "rows"
        visible: !page.model.isEmpty
        anchors.fill: parent
        clip: true
        model: page.model
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.name: page.listName
        onRowActivated: (index) => page.openSong(index)

        delegate: PlainButton {
            id: row
            // The list is the Tab stop; its arrows move between the rows.
            focusPolicy: Qt.NoFocus
            required property int index
            required property string songID
            required property string title
            required property string artistName
            required property url coverURL
            objectName: "row:" + songID
            width: rows.width
            height: 64
            leftPadding: 20
            rightPadding: 20
            accessibleName: title
            Accessible.role: Accessible.Link
            onClicked: page.openSong(index)

            background: Rectangle {
                color: row.hovered || rows.hasKeyboardRow(row.index) ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                FocusRing {
                    visible: rows.hasKeyboardRow(row.index)
                    radius: 6
                }
            }
            contentItem: RowLayout {
                spacing: 12
                RemoteImage {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    url: row.coverURL
                    cornerRadius: 8
                    placeholderSymbol: "music.note"
                    targetPixels: 120
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: "white"
                    }
                    Text {
                        objectName: "artistName"
                        Layout.fillWidth: true
                        text: row.artistName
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

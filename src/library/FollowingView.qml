import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Library

// The artists the user follows: those the profile service lists, each opening its artist, then
// by id every artist followed in this run that the list lacks. Loads each time it comes on screen.
LibraryPageFrame {
    id: page
    objectName: "followingView"
    title: "Following"

    // The profile service; null when the app has no web API.
    property QtObject repository: null
    property QtObject library: LibraryController
    property QtObject navigator: null
    property bool isOnScreen: true

    readonly property FollowingViewModel model: FollowingViewModel {
        repository: page.repository
        library: page.library
    }

    onIsOnScreenChanged: isOnScreen ? model.load() : model.cancel()
    Component.onCompleted: if (isOnScreen) model.load()

    function openArtist(row) {
        if (navigator && row < model.artists.length)
            navigator.push({ kind: "artist", value: model.artists[row].slug })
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
        objectName: "errorState"
        isFailure: true
        visible: !page.model.isLoading && page.model.hasError
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        symbol: "person.2.slash"
        title: "Couldn't load follows"
        description: page.model.errorText
    }

    LibraryEmptyState {
        objectName: "emptyState"
        visible: !page.model.isLoading && !page.model.hasError && page.model.isEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        symbol: "person.2"
        title: "Not following anyone yet."
        description: "Artists you follow will appear here."
    }

    KeyboardListView {
        id: rows
        objectName: "rows"
        visible: !page.model.isLoading && !page.model.hasError && !page.model.isEmpty
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.name: page.listName
        // Loaded artists first, then the ids alone.
        model: page.model.artists.length + page.model.unresolvedIDs.length
        onRowActivated: (index) => page.openArtist(index)

        delegate: Loader {
            id: slot
            required property int index
            readonly property bool isArtist: index < page.model.artists.length
            width: rows.width
            height: 60
            sourceComponent: isArtist ? artistRow : idRow
            // The list names its keyboard row by the row's own name.
            Accessible.name: item ? item.Accessible.name : ""

            Component {
                id: artistRow
                PlainButton {
                    id: row
                    // The list is the Tab stop; its arrows move between the rows.
                    focusPolicy: Qt.NoFocus
                    readonly property var artist: page.model.artists[slot.index]
                    objectName: "artist:" + artist.id
                    leftPadding: 20
                    rightPadding: 20
                    accessibleName: artist.name
                    Accessible.role: Accessible.Link
                    onClicked: page.openArtist(slot.index)

                    background: Rectangle {
                        color: row.hovered || rows.hasKeyboardRow(slot.index) ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                        FocusRing { visible: rows.hasKeyboardRow(slot.index) }
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        RemoteImage {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            url: row.artist.avatarURL
                            cornerRadius: 20
                            placeholderSymbol: "person.fill"
                            targetPixels: 80
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "name"
                                Layout.fillWidth: true
                                text: row.artist.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                color: "white"
                            }
                            Text {
                                objectName: "bio"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: row.artist.bio
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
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

            Component {
                id: idRow
                RowLayout {
                    readonly property string artistID: page.model.unresolvedIDs[slot.index - page.model.artists.length] ?? ""
                    objectName: "unresolved:" + artistID
                    spacing: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: artistID
                    Item { Layout.preferredWidth: 12 }
                    SymbolImage {
                        name: "person.crop.circle"
                        pixelSize: 17
                        color: AppPalette.accent
                    }
                    Text {
                        objectName: "artistID"
                        Layout.fillWidth: true
                        text: parent.artistID
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        color: "white"
                    }
                }
            }
        }
    }
}

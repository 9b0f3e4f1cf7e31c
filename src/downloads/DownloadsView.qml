import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Downloads

// The songs kept for offline listening: those in flight with their progress and a way to cancel,
// and the downloaded ones, which open, play, queue and can be removed.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "downloadsView"

    // The app's download manager and player.
    required property QtObject downloads
    required property QtObject player
    // The section's stack: a downloaded row pushes its song's page onto it.
    property QtObject navigator: null
    property bool isOnScreen: false
    // A downloaded row was opened.
    signal songOpened(string slug)
    onSongOpened: (slug) => {
        if (navigator)
            navigator.push({ kind: "song", value: slug })
    }

    readonly property DownloadsViewModel model: DownloadsViewModel {
        downloads: page.downloads
        player: page.player
    }

    color: AppPalette.background

    RowLayout {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        height: 36

        Text {
            objectName: "navigationTitle"
            text: "Downloads"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "countText"
            visible: text.length > 0
            text: page.model.countText
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
    }

    // Nothing downloaded and nothing in flight.
    ColumnLayout {
        objectName: "emptyState"
        visible: page.model.isEmpty
        anchors.centerIn: parent
        width: parent.width
        spacing: 20

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "arrow.down.circle"
            pixelSize: 64
            color: AppPalette.orange
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No Downloads Yet"
            font.pixelSize: 22
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            text: "Tap  \u2193  on any song to save it for offline listening."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            color: AppPalette.secondaryText
        }
    }

    ListView {
        id: list
        objectName: "list"
        visible: !page.model.isEmpty
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // Rows come and go one at a time; only those in view have items.
        model: page.model.downloaded
        keyNavigationEnabled: false
        // A row scrolled out is handed to the one scrolled in instead of being made anew.
        reuseItems: true

        header: Column {
            id: sections
            objectName: "sections"
            width: list.width

            Text {
                objectName: "inProgressHeader"
                visible: page.model.hasInProgress
                x: 20
                topPadding: 8
                bottomPadding: 4
                text: "In Progress"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppPalette.secondaryText
            }

            Repeater {
                objectName: "inProgressRows"
                model: page.model.inProgress

                delegate: ColumnLayout {
                    id: progressRow
                    required property string songID
                    required property string title
                    required property string status
                    required property real progress
                    objectName: "inProgress:" + songID
                    x: 20
                    width: list.width - 40
                    spacing: 6

                    Item { Layout.preferredHeight: 4 }
                    Text {
                        text: progressRow.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Text {
                        objectName: "status"
                        text: progressRow.status
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                    }
                    ProgressBar {
                        objectName: "progress"
                        Layout.fillWidth: true
                        indeterminate: progressRow.progress <= 0
                        from: 0
                        to: 1
                        value: Math.max(0, progressRow.progress)
                        Accessible.name: progressRow.status
                    }
                    PushButton {
                        objectName: "cancelButton"
                        text: "Cancel"
                        flat: true
                        palette.buttonText: "#ff453a"
                        accessibleName: "Cancel " + progressRow.title
                        onClicked: page.model.cancel(progressRow.songID)
                    }
                    Item { Layout.preferredHeight: 4 }
                }
            }

            // The downloaded section's header: the banner while offline, nothing otherwise.
            Loader {
                objectName: "offlineBannerSlot"
                width: list.width
                active: !page.model.isOnline
                visible: active
                sourceComponent: OfflineBanner {}
            }
        }

        delegate: SwipeRow {
            id: row
            required property int index
            required property string songID
            required property string slug
            required property string title
            required property string artistName
            required property string durationText
            required property url coverFile
            required property var artworkSong
            required property bool isCurrent
            required property bool isPlaying
            // Waiting in the list's pool: it stands for no song until it is handed one.
            property bool pooled: false
            objectName: pooled ? "" : "downloaded:" + songID
            width: ListView.view.width
            ListView.onPooled: {
                pooled = true
                swipe.close()
                if (activeFocus)
                    Qt.callLater(page.focusInPlaceOfRemoved)
            }
            ListView.onReused: pooled = false
            onActiveFocusChanged: if (activeFocus && pooled) Qt.callLater(page.focusInPlaceOfRemoved)
            padding: 0
            leftPadding: 20
            rightPadding: 20
            topPadding: 4
            bottomPadding: 4
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: title + ", " + artistName
            onClicked: page.songOpened(slug)
            Keys.onSpacePressed: page.songOpened(slug)
            Keys.onDeletePressed: page.model.requestRemoval(songID)
            Keys.onBacktabPressed: (event) => {
                if (row.index > 0)
                    page.focusRow(row.index - 1)
                else
                    event.accepted = false
            }
            Keys.onMenuPressed: page.openMenu(row, 20, row.height)

            // The keyboard's row rings itself: a faint fill alone hardly showed on the page.
            background: Rectangle {
                color: row.visualFocus ? Qt.rgba(1, 1, 1, 0.1) : row.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                FocusRing {
                    objectName: "focusRing"
                    visible: row.visualFocus
                    inset: 1
                    radius: 8
                }
            }

            swipe.right: Rectangle {
                objectName: "swipeRemove"
                width: 96
                height: row.height
                anchors.right: parent.right
                color: "#ff453a"
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolImage { name: "trash"; pixelSize: 14; color: "white" }
                    Text { text: "Remove"; color: "white"; font.pixelSize: 13 }
                }
                TapHandler { onTapped: { row.swipe.close(); page.model.requestRemoval(row.songID) } }
            }
            swipe.onCompleted: {
                row.swipe.close()
                page.model.requestRemoval(row.songID)
            }

            contentItem: RowLayout {
                spacing: 12

                // The kept cover file; else the song's cover address; else the flat tile. Only the
                // one shown is made: a row is made for every song that scrolls into view.
                Loader {
                    objectName: "coverSlot"
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 52
                    sourceComponent: row.coverFile.toString().length > 0 ? coverFileTile
                        : row.artworkSong && row.artworkSong.coverURL ? coverAddressTile : noCoverTile

                    Component {
                        id: coverFileTile
                        // The flat square until the file is drawn, and when it cannot be.
                        Rectangle {
                            radius: 8
                            color: Qt.rgba(238 / 255, 238 / 255, 238 / 255, 1)
                            RoundedImage {
                                objectName: "coverFile"
                                anchors.fill: parent
                                cache: ImageCache
                                source: row.coverFile
                                radius: 8
                            }
                        }
                    }
                    Component {
                        id: coverAddressTile
                        Artwork {
                            song: row.artworkSong
                            downloads: null
                            size: 52
                            corner: 10
                        }
                    }
                    Component {
                        id: noCoverTile
                        // What the cover shows while it has no picture, without the layers that
                        // wait for one.
                        RoundedGradient {
                            radius: 10
                            startColor: AppPalette.orange
                            endColor: Qt.rgba(255 / 255, 55 / 255, 95 / 255, 1)
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "music.note"
                                pixelSize: 26
                                weight: Font.Bold
                                color: "white"
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.artistName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                    }
                    Text {
                        objectName: "duration"
                        visible: row.durationText.length > 0
                        text: row.durationText
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.35)
                    }
                }

                PlainButton {
                    id: trashButton
                    objectName: "trashButton"
                    // Shown with the row's focus too, so that Tab reaches it.
                    visible: row.hovered || row.activeFocus || activeFocus || playButton.activeFocus
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 30
                    focusPolicy: Qt.StrongFocus
                    // Named with its song, as the play button is: every row has one.
                    accessibleName: "Remove " + row.title
                    focusRadius: width / 2
                    onClicked: page.model.requestRemoval(row.songID)
                    contentItem: SymbolImage { name: "trash"; pixelSize: 14; color: AppPalette.secondaryText }
                }

                PlainButton {
                    id: playButton
                    objectName: "playButton"
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    focusPolicy: Qt.StrongFocus
                    accessibleName: row.isPlaying ? "Pause" : "Play " + row.title
                    focusRadius: width / 2
                    onClicked: page.model.togglePlayback(row.songID)
                    // Rows out of view have no item yet: Tab brings the next one in and into focus.
                    Keys.onTabPressed: (event) => {
                        if (row.index + 1 < list.count)
                            page.focusRow(row.index + 1)
                        else
                            event.accepted = false
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(AppPalette.orange.r, AppPalette.orange.g, AppPalette.orange.b, 0.1)
                    }
                    contentItem: SymbolImage {
                        objectName: "playSymbol"
                        name: row.isPlaying ? "pause.fill" : "play.fill"
                        pixelSize: 16
                        weight: Font.DemiBold
                        color: AppPalette.orange
                    }
                }
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point) => page.openMenu(row, point.position.x, point.position.y)
            }
        }
    }

    function focusRow(index, reason) {
        list.currentIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        if (!item)
            return
        // The list focuses its new current row by itself, with no reason: the ring needs one.
        FocusMoves.give(item, reason === undefined ? Qt.TabFocusReason : reason)
    }

    // A removed row's item goes back to the list's pool with the focus it held, out of sight, or
    // the dialog gives the focus back to it there; a click's removal leaves it nowhere; the list
    // itself hands it on without a reason. The row that takes the removed one's place takes the
    // focus, ringed when the removal was asked from the keyboard.
    property int removedAt: -1
    Connections {
        target: page.model.downloaded
        function onRowsRemoved(parent, first, last) {
            page.removedAt = first
            Qt.callLater(page.focusInPlaceOfRemoved)
        }
    }
    function focusInPlaceOfRemoved() {
        const window = page.Window.window
        if (page.removedAt < 0 || list.count === 0 || !list.visible || !window)
            return
        // The list takes model changes in at its next layout: the removed row's item goes then.
        list.forceLayout()
        const focused = window.activeFocusItem
        let lost = !focused || focused === window.contentItem
        for (let item = focused; item && !lost; item = item.parent)
            lost = item.pooled === true
        const place = Math.min(page.removedAt, list.count - 1)
        if (lost)
            page.focusRow(place, FocusMoves.reason())
        else if (focused === list.itemAtIndex(place))
            FocusMoves.give(focused, FocusMoves.reason()) // the list handed it on, with no reason of its own
        else
            return
        page.removedAt = -1
    }

    // One menu for every row: the song it acts on is the row it was opened from.
    property string menuSongID: ""
    function openMenu(row, x, y) {
        page.menuSongID = row.songID
        contextMenu.popup(row, x, y)
    }

    Menu {
        id: contextMenu
        objectName: "contextMenu"
        PlainMenuItem { text: "Play Now"; onTriggered: page.model.playNow(page.menuSongID) }
        PlainMenuItem { text: "Play Next"; onTriggered: page.model.playNext(page.menuSongID) }
        PlainMenuItem { text: "Add to Queue"; onTriggered: page.model.addToQueue(page.menuSongID) }
        MenuSeparator {}
        PlainMenuItem {
            text: "Remove Download"
            palette.windowText: "#ff453a"
            onTriggered: page.model.requestRemoval(page.menuSongID)
        }
    }

    RemoveDownloadDialog {
        id: removal
        objectName: "removalDialog"
        visible: page.model.showDeleteConfirm
        message: page.model.deleteMessage
        onClosed: page.model.showDeleteConfirm = false
        onConfirmed: page.model.confirmRemoval()
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// The Songs section: every catalogue song as a grid of cards under a header with the count, Play
// All and Shuffle, the sorts, a filter field and the genre chips. The grid is the page's scroller
// and the header scrolls with it, so only the rows in view are built.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "macSongsView"

    required property QtObject navigator
    property bool isOnScreen: false
    // The app's catalogue store, playback controller and offline store.
    property QtObject library: null
    property QtObject player: null
    property LocalArtworkLookup downloads: null

    readonly property MacSongsViewModel model: MacSongsViewModel {
        library: page.library
        player: page.player
        isOnScreen: page.isOnScreen
    }
    readonly property bool hasSongs: model.pageState === MacSongsViewModel.Songs
    readonly property color raisedFill: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    readonly property real sideMargin: 36

    color: AppPalette.background

    // One hover handler for all the cards (see MacCatalogSongCard's `tracksPointer`). The window
    // hands it the still pointer again in each frame that moves items, so that a scroll or a sort
    // under the pointer moves the hover to the card now there.
    HoverHandler {
        id: pointer
        onHoveredChanged: page.trackPointer()
        onPointChanged: page.trackPointer()
    }

    function trackPointer() {
        if (!pointer.hovered) {
            cardPool.pointerMoved(null, page, Qt.point(0, 0))
            return
        }
        const at = pointer.point.position
        const slot = grid.itemAt(at.x - grid.x + grid.contentX, at.y - grid.y + grid.contentY)
        cardPool.pointerMoved(slot, page, at)
    }

    AdaptiveGrid {
        id: columns
        availableWidth: page.width - 2 * page.sideMargin
        minimum: 175
        maximum: 220
        spacing: 20
    }

    // One stop in the Tab order after the header's controls: the arrow keys move through the
    // cards, Space plays the card's song and Return opens it.
    KeyboardGridView {
        id: grid
        objectName: "songGrid"
        anchors.fill: parent
        leftMargin: page.sideMargin + columns.leadingInset
        // Each cell carries its spacing after it: the last column's may stand in the right margin.
        rightMargin: page.sideMargin + columns.leadingInset - columns.spacing - 0.5
        topMargin: 32
        bottomMargin: 32
        cellWidth: columns.columnWidth + columns.spacing
        cellHeight: columns.columnWidth + 10 + 40 + 22
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        cellsPerRow: columns.columns
        keyStop: cardsStop
        onCellActivated: (index, key) => {
            if (key === Qt.Key_Space)
                page.model.playSong(index)
            else
                page.navigator.push({ kind: "song", value: grid.itemAtIndex(index).song.slug })
        }
        // Always the same model, also while it is empty: a grid given another model keeps its
        // pooled cards, and reusing them afterwards shows their old songs.
        model: page.model.filteredSongs
        reuseItems: true
        // About two rows made ahead on either side: their covers are in by the time a scroll
        // brings them into view, so the rows scrolling in are not drawn as loading layers.
        cacheBuffer: 640

        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            policy: ScrollBar.AsNeeded
        }

        // The page's colour again, under the cards and moving with them: a scroll then repaints
        // the grid as one rectangle. Without it, the software renderer repaints the page only
        // where cards were and are, a region of a hundred pieces, and fills such a region in
        // slices handed to other threads, waiting for each.
        Rectangle {
            objectName: "scrolledBackdrop"
            parent: grid.contentItem
            z: -1
            // Wider than the grid, which clips it: the scroll bar stands inside it.
            x: grid.contentX - grid.width
            y: grid.originY - grid.topMargin
            width: 3 * grid.width
            height: grid.topMargin + grid.contentHeight + grid.bottomMargin
            color: page.color
        }

        header: Item {
            width: columns.availableWidth
            height: headerBlock.implicitHeight + 32

            SongsHeader {
                id: headerBlock
                x: -columns.leadingInset
                width: columns.availableWidth
                model: page.model
            }

        }

        // A cell borrows its card from the pool: the grid makes and drops cells as it scrolls.
        delegate: SongCardSlot {
            required property int index
            required property string songID
            width: grid.cellWidth
            height: grid.cellHeight
            pool: cardPool
            cardWidth: columns.columnWidth
            cardHeight: height - 22
            isPlayingSong: page.model.playingSongID.length > 0 && page.model.playingSongID === songID
            isKeyboardCard: grid.hasKeyboardCell(index)
            navigator: page.navigator
            downloads: page.downloads
            onPlay: page.model.playSong(index)
        }

        footer: Item {
            width: columns.availableWidth
            height: page.hasSongs ? 0 : Math.max(300, stateView.implicitHeight)

            Loader {
                id: stateView
                x: -columns.leadingInset
                width: columns.availableWidth
                height: parent.height
                active: !page.hasSongs
                sourceComponent: {
                    switch (page.model.pageState) {
                    case MacSongsViewModel.Loading: return loadingState
                    case MacSongsViewModel.Failed: return failedState
                    default: return emptyState
                    }
                }
            }
        }
    }

    // The cards' stop, right after the grid and so after the header's controls in the Tab order.
    // It stands over the cards in view, below the header while that shows: the box assistive
    // tools are told (and a magnifier follows) is where the cards are, wherever the grid scrolls.
    Item {
        id: cardsStop
        objectName: "cardsStop"
        readonly property real headerBottom: grid.headerItem ? grid.headerItem.y + grid.headerItem.height - grid.contentY : 0
        x: grid.x
        y: grid.y + Math.max(0, Math.min(grid.height - 1, headerBottom))
        width: grid.width
        height: grid.y + grid.height - y
        activeFocusOnTab: grid.count > 0
        property Item focusRevealItem: grid.focusRevealItem
        Accessible.role: Accessible.List
        Accessible.name: "Songs"
        Accessible.description: grid.keyboardDescription
        Accessible.focusable: true
        Keys.onPressed: (event) => grid.handleKey(event)
    }

    // After the grid, so that it outlives the grid's cells when the page goes.
    SongCardPool {
        id: cardPool
        objectName: "cardPool"
        view: grid
        // Every cell a scroll keeps alive: the rows in view and in the grid's cache on both sides,
        // and those a row change holds for a moment.
        wanted: page.hasSongs && grid.cellHeight > 0
                ? columns.columns * (Math.ceil((grid.height + 2 * grid.cacheBuffer) / grid.cellHeight) + 3) : 0
    }

    Component {
        id: loadingState
        LoadingStateView { objectName: "loadingState" }
    }

    Component {
        id: failedState
        ErrorStateView {
            objectName: "errorState"
            message: page.model.errorMessage
            onRetry: page.model.retry()
        }
    }

    Component {
        id: emptyState
        Item {
            objectName: "emptyState"
            implicitHeight: Math.max(300, emptyColumn.implicitHeight)

            ColumnLayout {
                id: emptyColumn
                anchors.centerIn: parent
                spacing: 16

                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "music.quarternote.3"
                    pixelSize: 40
                    color: AppPalette.secondaryText
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No songs match your criteria"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: "white"
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Try resetting your filters or search query to view all available tracks."
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: AppPalette.secondaryText
                }
                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "resetFiltersButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: "Reset Filters"
                    focusRadius: height / 2 + 2
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    onClicked: page.model.resetFilters()
                    background: Rectangle {
                        radius: height / 2
                        color: AppPalette.accent
                    }
                    contentItem: Text {
                        text: "Reset Filters"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }
        }
    }
}

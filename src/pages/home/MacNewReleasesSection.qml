import QtQuick
import Tunora.Shell
import Tunora.Pages

// "New Releases": at most twelve song cards in a grid of 155 to 190 point columns, with six
// placeholders while the catalogue is on its way, and its failure when it could not load.
// "See all" opens the Releases section. The page may hold back the rows below the window: their
// cells keep their place and are filled once the page lets them (`madeUntil`).
Column {
    id: section
    objectName: "macNewReleasesSection"

    // A SongCardListModel of at most twelve songs.
    required property var songs
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false
    required property QtObject navigator
    property string currentSongID: ""
    property bool isPlaying: false
    property LocalArtworkLookup downloads: null

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder
    readonly property bool hasSongs: songs !== null && songs.count > 0
    // In this section's coordinates: the cards of the rows that start below it are not made yet.
    property real madeUntil: Infinity
    // The rows that start above `madeUntil` (Infinity: all). Where the grid of cards starts comes
    // from the heading, known before the column has placed the grid: the cards are made as the
    // grid is shown.
    readonly property real rowsReached: Math.max(0, Math.ceil((madeUntil - headingRow.height - spacing)
                                                              / (cardHeight + songGrid.rowSpacing)))
    // The cards not made yet.
    readonly property int heldCards: isLoading || !hasSongs ? 0 : Math.max(0, songs.count - rowsReached * columns.columns)
    // A made card's height, which a cell still waiting for its card keeps; until a card is made, at
    // most that, so that no row in view is taken for one below.
    property real cardHeight: 200
    function noteCardHeight(height) { cardHeight = height }

    signal play(string songID)
    signal seeAll()
    signal retry()

    spacing: 18

    AdaptiveGrid {
        id: columns
        availableWidth: section.width
        minimum: 155
        maximum: 190
        spacing: 20
    }

    Item {
        id: headingRow
        width: section.width
        height: heading.implicitHeight

        Text {
            id: heading
            text: "New Releases"
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SeeAllLink {
            objectName: "seeAllLink"
            anchors.right: parent.right
            anchors.baseline: heading.baseline
            visible: section.hasSongs
            onClicked: section.seeAll()
        }
    }

    Grid {
        objectName: "placeholderGrid"
        visible: section.isLoading
        columns: columns.columns
        columnSpacing: columns.spacing
        rowSpacing: 22
        x: columns.leadingInset
        Repeater {
            model: section.isLoading ? 6 : 0
            MacCardSkeleton {
                width: columns.columnWidth
                height: 165
                pulsing: section.pulsing
            }
        }
    }

    Grid {
        id: songGrid
        objectName: "songGrid"
        visible: !section.isLoading && section.hasSongs
        columns: columns.columns
        columnSpacing: columns.spacing
        rowSpacing: 22
        x: columns.leadingInset
        Repeater {
            model: section.isLoading ? null : section.songs
            Item {
                id: cell
                required property var song
                required property string songID
                required property int index
                // A card once made stays, wherever the view goes.
                readonly property bool isReached: Math.floor(index / columns.columns) < section.rowsReached
                property bool isMade: false
                onIsReachedChanged: if (isReached) isMade = true
                Component.onCompleted: isMade = isReached
                width: columns.columnWidth
                height: card.item ? card.item.implicitHeight : section.cardHeight
                Loader {
                    id: card
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: cell.isMade
                    // Later: the rows' places, and so which are made, follow from it.
                    onLoaded: Qt.callLater(section.noteCardHeight, item.implicitHeight)
                    sourceComponent: MacSongGridCard {
                        song: cell.song
                        navigator: section.navigator
                        currentSongID: section.currentSongID
                        isPlaying: section.isPlaying
                        downloads: section.downloads
                        onPlay: section.play(cell.songID)
                    }
                }
            }
        }
    }

    HomeSectionFailure {
        width: section.width
        failed: section.sectionState === MacHomeViewModel.Failed
        message: section.message
        onRetry: section.retry()
    }
}

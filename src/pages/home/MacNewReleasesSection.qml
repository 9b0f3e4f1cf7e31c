import QtQuick
import Tunora.Shell
import Tunora.Pages

// "New Releases": at most twelve song cards in a grid of 155 to 190 point columns, with six
// placeholders while the catalogue is on its way, and its failure when it could not load.
// "See all" opens the Releases section.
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
        objectName: "songGrid"
        visible: !section.isLoading && section.hasSongs
        columns: columns.columns
        columnSpacing: columns.spacing
        rowSpacing: 22
        x: columns.leadingInset
        Repeater {
            model: section.isLoading ? null : section.songs
            Item {
                required property var song
                required property string songID
                width: columns.columnWidth
                height: card.implicitHeight
                MacSongGridCard {
                    id: card
                    anchors.horizontalCenter: parent.horizontalCenter
                    song: parent.song
                    navigator: section.navigator
                    currentSongID: section.currentSongID
                    isPlaying: section.isPlaying
                    downloads: section.downloads
                    onPlay: section.play(parent.songID)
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

import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// "Artists": every featured artist in one scrolling row, six placeholders while the catalogue is
// on its way, and the failure when it could not load. "See all" opens the Artists section.
Column {
    id: section
    objectName: "macArtistsSection"

    // Artist values, all of them.
    required property var artists
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false
    required property QtObject navigator

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder

    signal seeAll()
    signal retry()

    spacing: 18

    // The heading and its link share the heading's baseline.
    RowLayout {
        width: section.width
        Text {
            text: "Artists"
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.alignment: Qt.AlignBaseline
        }
        Item { Layout.fillWidth: true }
        SeeAllLink {
            Layout.alignment: Qt.AlignBaseline
            objectName: "seeAllLink"
            visible: section.artists.length > 0
            onClicked: section.seeAll()
        }
    }

    ListView {
        objectName: "placeholderRow"
        visible: section.isLoading
        width: section.width
        height: 140
        orientation: ListView.Horizontal
        spacing: 24
        interactive: false
        model: section.isLoading ? 6 : 0
        delegate: MacCardSkeleton {
            width: 140
            height: 140
            maximumWidth: 140
            pulsing: section.pulsing
        }
    }

    ListView {
        objectName: "artistRow"
        visible: !section.isLoading && section.artists.length > 0
        width: section.width
        height: 140 + 10 + 20 + 8
        topMargin: 4
        orientation: ListView.Horizontal
        spacing: 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.isLoading ? [] : section.artists
        delegate: MacArtistCard {
            required property var modelData
            artist: modelData
            navigator: section.navigator
        }
    }

    HomeSectionFailure {
        width: section.width
        failed: section.sectionState === MacHomeViewModel.Failed
        message: section.message
        onRetry: section.retry()
    }
}

import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// "Curated Stations": at most ten station cards in a grid of 175 to 220 point columns, five
// placeholders while the stations are on their way, and the failure when they could not load.
// "View all" opens the Stations section.
Column {
    id: section
    objectName: "macStationsSection"

    // Station values, at most ten.
    required property var stations
    // A MacHomeViewModel.SectionState.
    required property int sectionState
    property string message: ""
    property bool pulsing: false

    readonly property bool isLoading: sectionState === MacHomeViewModel.Placeholder

    signal viewAll()
    signal openStation(string slug)
    signal retry()

    spacing: 18

    AdaptiveGrid {
        id: columns
        availableWidth: section.width
        minimum: 175
        maximum: 220
        spacing: 18
    }

    RowLayout {
        width: section.width

        Column {
            Layout.alignment: Qt.AlignBottom
            spacing: 4

            Rectangle {
                width: tagRow.implicitWidth + 20
                height: tagRow.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.12)
                Row {
                    id: tagRow
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "dot.radiowaves.left.and.right"
                        pixelSize: 11
                        weight: Font.Bold
                        color: AppPalette.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "LIVE RADIO & FEEDS"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Black
                        font.letterSpacing: 1.2
                        color: AppPalette.accent
                    }
                }
            }
            Text {
                text: "Curated Stations"
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.weight: Font.Bold
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "Continuous hand-crafted radio streams and mood playlists"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
        Item { Layout.fillWidth: true }
        SeeAllLink {
            objectName: "viewAllButton"
            Layout.alignment: Qt.AlignBottom
            label: "View all"
            color: AppPalette.accent
            Accessible.role: Accessible.Button
            onClicked: section.viewAll()
        }
    }

    Grid {
        objectName: "placeholderGrid"
        visible: section.isLoading
        x: columns.leadingInset
        columns: columns.columns
        columnSpacing: columns.spacing
        rowSpacing: 18
        Repeater {
            model: section.isLoading ? 5 : 0
            MacCardSkeleton {
                width: columns.columnWidth
                height: 220
                pulsing: section.pulsing
            }
        }
    }

    Grid {
        id: stationGrid
        objectName: "stationGrid"
        visible: section.sectionState === MacHomeViewModel.Content
        x: columns.leadingInset
        columns: columns.columns
        columnSpacing: columns.spacing
        rowSpacing: 18
        // The tallest card's own height: every card takes it, so that a card without a
        // description ends with its neighbours.
        readonly property real cardHeight: {
            let tallest = 0
            for (let i = 0; i < stationCards.count; ++i) {
                const card = stationCards.itemAt(i)
                if (card)
                    tallest = Math.max(tallest, card.implicitHeight)
            }
            return tallest
        }
        Repeater {
            id: stationCards
            model: section.sectionState === MacHomeViewModel.Content ? section.stations : []
            MacStationCard {
                required property var modelData
                width: columns.columnWidth
                height: Math.max(implicitHeight, stationGrid.cardHeight)
                station: modelData
                onOpen: (slug) => section.openStation(slug)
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

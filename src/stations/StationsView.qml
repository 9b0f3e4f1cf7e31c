import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages
import Tunora.Downloads
import Tunora.Stations

// The Stations section: a search field, the sort chips and a two-column grid of station cards, each
// opening its station. Offline with nothing to show, the whole page is the offline notice.
Item {
    id: page
    objectName: "stationsView"

    property QtObject navigator: null
    property bool isOnScreen: false
    property QtObject library: null
    // The offline store, read for its online flag; null counts as online.
    property QtObject downloads: null

    readonly property StationsViewModel model: StationsViewModel {
        library: page.library
        isOnline: page.downloads ? page.downloads.isOnline : true
        isOnScreen: page.isOnScreen
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: page.isOnScreen && !page.model.showsOfflineNotice
        onActivated: page.model.refresh()
    }

    Loader {
        anchors.fill: parent
        active: page.model.showsOfflineNotice
        visible: active
        sourceComponent: OfflinePageView { message: "Connect to the internet to browse stations." }
    }

    BrowsePageFrame {
        id: frame
        anchors.fill: parent
        visible: !page.model.showsOfflineNotice
        navigationTitle: "Stations"
        eyebrow: ""
        title: "Stations"
        subtitle: "Curated radio for mobile"

        Rectangle {
            objectName: "searchField"
            width: frame.columnWidth
            height: 54
            radius: 28
            color: AppPalette.cardFill
            border.color: AppPalette.border
            border.width: 1

            Row {
                id: fieldRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    pixelSize: 16
                    weight: Font.DemiBold
                    color: AppPalette.secondaryText
                }
                TextField {
                    id: input
                    objectName: "searchInput"
                    anchors.verticalCenter: parent.verticalCenter
                    width: fieldRow.width - 28 - (clearButton.visible ? clearButton.width + 12 : 0)
                    padding: 0
                    background: null
                    placeholderText: "Search stations"
                    placeholderTextColor: AppPalette.placeholderText
                    color: "white"
                    selectionColor: AppPalette.accent
                    font.pixelSize: 15
                    text: page.model.query
                    Accessible.name: "Search stations"
                    onTextEdited: page.model.query = text
                }
                PlainButton {
                    id: clearButton
                    focusPolicy: Qt.StrongFocus
                    objectName: "clearButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.model.query.length > 0
                    text: "Clear"
                    focusRadius: 12
                    onClicked: page.model.clearQuery()
                    contentItem: SymbolImage {
                        name: "xmark.circle.fill"
                        pixelSize: 16
                        color: AppPalette.secondaryText
                    }
                }
            }
        }

        Row {
            objectName: "sortChips"
            spacing: 8
            Repeater {
                model: page.model.sortCases
                ChoiceChip {
                    id: chip
                    required property var modelData
                    readonly property bool selected: page.model.sort === modelData.id
                    objectName: "sortChip_" + modelData.id
                    text: modelData.title
                    chosen: selected
                    focusRadius: 19
                    implicitHeight: 34
                    implicitWidth: label.implicitWidth + 28
                    onClicked: page.model.sort = modelData.id
                    contentItem: Text {
                        id: label
                        text: chip.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: chip.selected ? "white" : AppPalette.secondaryText
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.selected ? AppPalette.accent : AppPalette.cardFill
                        border.width: chip.selected ? 0 : 1
                        border.color: AppPalette.border
                    }
                }
            }
        }

        Item {
            objectName: "loadingIndicator"
            width: frame.columnWidth
            height: 320
            visible: page.model.results === StationsViewModel.Loading
            BusyIndicator {
                anchors.centerIn: parent
                running: parent.visible
                palette.dark: AppPalette.accent
            }
        }

        Item {
            objectName: "emptyNotice"
            width: frame.columnWidth
            height: 320
            visible: page.model.results === StationsViewModel.Empty
            Text {
                anchors.centerIn: parent
                text: "No stations found"
                font.pixelSize: 15
                color: AppPalette.secondaryText
            }
        }

        ErrorStateView {
            objectName: "errorState"
            width: frame.columnWidth
            height: 320
            visible: page.model.results === StationsViewModel.Failed
            message: page.model.message
            onRetry: page.model.refresh()
        }

        BrowseCardGrid {
            id: grid
            objectName: "stationGrid"
            readonly property bool shown: page.model.results === StationsViewModel.Grid
            width: frame.columnWidth
            visible: shown
            minimum: Math.max(10, (frame.columnWidth - 12) / 2)
            maximum: Math.max(10, (frame.columnWidth - 12) / 2)
            spacing: 12
            model: shown ? page.model.stations : []
            delegate: StationCard {
                required property var modelData
                width: grid.cellWidth
                station: modelData
                onOpen: (slug) => { if (page.navigator) page.navigator.push({ kind: "station", value: slug }) }
            }
        }
    }
}

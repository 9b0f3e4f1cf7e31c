import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// The song list's header block: titles, the count with Play All, Shuffle and the sorts, and the
// filter field with the genre chips.
ColumnLayout {
    id: header
    objectName: "songsHeader"

    required property MacSongsViewModel model
    readonly property color raisedFill: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)

    spacing: 14

    ColumnLayout {
        spacing: 6

        Text {
            text: "RWANDA MUSIC CATALOG"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 1.4
            color: AppPalette.accent
        }
        Text {
            text: "Rwandan Songs"
            textFormat: Text.PlainText
            font.pixelSize: 34
            font.weight: Font.Black
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            text: "Discover songs from Rwanda's artists, listen to available audio, explore featured collaborations, and open every track for its complete lyrics."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppPalette.secondaryText
        }
    }

    RowLayout {
        objectName: "actionRow"
        Layout.fillWidth: true
        spacing: 16

        Rectangle {
            objectName: "countBadge"
            implicitWidth: badgeRow.implicitWidth + 28
            implicitHeight: badgeRow.implicitHeight + 16
            radius: height / 2
            color: header.raisedFill
            border.color: AppPalette.border
            border.width: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: countText.text

            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "music.note"
                    pixelSize: 11
                    weight: Font.Bold
                    color: AppPalette.accent
                }
                Text {
                    id: countText
                    objectName: "countText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: header.model.count + " songs"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }

        PlainButton {
            focusPolicy: Qt.StrongFocus
            objectName: "playAllButton"
            visible: header.model.count > 0
            text: "Play All"
            focusRadius: height / 2 + 2
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            onClicked: header.model.playAll()
            background: Rectangle {
                radius: height / 2
                color: AppPalette.accent
            }
            contentItem: Row {
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play.fill"
                    pixelSize: 11
                    weight: Font.Bold
                    color: AppPalette.background
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Play All"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: AppPalette.background
                }
            }
        }

        PlainButton {
            focusPolicy: Qt.StrongFocus
            objectName: "shuffleButton"
            visible: header.model.count > 0
            text: "Shuffle"
            focusRadius: height / 2 + 2
            leftPadding: 14
            rightPadding: 14
            topPadding: 8
            bottomPadding: 8
            onClicked: header.model.shufflePlay()
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
            }
            contentItem: Row {
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "shuffle"
                    pixelSize: 12
                    weight: Font.Bold
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Shuffle"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }

        Item { Layout.fillWidth: true }

        Row {
            objectName: "sortChips"
            spacing: 6

            Repeater {
                model: header.model.sortOptions

                FilterChip {
                    required property string modelData
                    objectName: "sortChip:" + modelData
                    label: modelData
                    selected: header.model.sortOption === modelData
                    onClicked: header.model.sortOption = modelData
                }
            }
        }
    }

    RowLayout {
        objectName: "filterRow"
        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            objectName: "filterField"
            Layout.fillWidth: true
            Layout.maximumWidth: 320
            implicitWidth: 320
            implicitHeight: fieldRow.implicitHeight + 16
            radius: 12
            color: header.raisedFill
            border.color: filterInput.activeFocus ? AppPalette.accent : AppPalette.border
            border.width: 1

            RowLayout {
                id: fieldRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8

                SymbolImage {
                    name: "magnifyingglass"
                    pixelSize: 13
                    color: AppPalette.secondaryText
                }
                TextField {
                    id: filterInput
                    objectName: "filterInput"
                    Layout.fillWidth: true
                    text: header.model.searchText
                    placeholderText: "Filter songs or artists..."
                    placeholderTextColor: AppPalette.placeholderText
                    font.pixelSize: 13
                    color: "white"
                    selectionColor: AppPalette.accent
                    selectedTextColor: AppPalette.background
                    leftPadding: 0
                    rightPadding: 0
                    topPadding: 0
                    bottomPadding: 0
                    background: null
                    Accessible.name: "Filter songs or artists"
                    onTextEdited: header.model.searchText = text
                }
                PlainButton {
                    focusPolicy: Qt.StrongFocus
                    objectName: "clearFilterButton"
                    visible: header.model.searchText.length > 0
                    text: "Clear filter"
                    focusRadius: width / 2 + 2
                    onClicked: header.model.searchText = ""
                    contentItem: SymbolImage {
                        name: "xmark.circle.fill"
                        pixelSize: 13
                        color: AppPalette.secondaryText
                    }
                }
            }
        }

        Flickable {
            objectName: "genreChips"
            visible: header.model.genreChips.length > 0
            Layout.fillWidth: true
            implicitHeight: genreRow.implicitHeight + 4
            contentWidth: genreRow.implicitWidth + 4
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: genreRow
                x: 2
                y: 2
                spacing: 6

                GenreChip {
                    objectName: "genreChip:All Genres"
                    label: "All Genres"
                    selected: header.model.selectedGenreFilter.length === 0
                    onClicked: header.model.selectedGenreFilter = ""
                }
                Repeater {
                    model: header.model.genreChips
                    GenreChip {
                        required property string modelData
                        objectName: "genreChip:" + modelData
                        label: modelData
                        selected: header.model.selectedGenreFilter === modelData
                        onClicked: header.model.toggleGenre(modelData)
                    }
                }
            }
        }
    }

    // The genre chips are the smaller, tinted kind.
    component GenreChip: FilterChip {
        tinted: true
        fontPixelSize: 11
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
    }
}

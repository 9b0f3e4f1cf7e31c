import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The panel at the window's right edge: the current song's timed lyrics, or the queue and the
// listening history. Its tab and whether it is open live in the player.
Rectangle {
    id: root

    required property PlayerController player
    property string downloadsFolder: ""
    property SongLyricsSource lyricsSource: null

    readonly property alias panel: panel
    readonly property color separator: AppPalette.border

    implicitWidth: 350
    width: 350
    color: Qt.rgba(22 / 255, 21 / 255, 27 / 255, 1)

    MacNowPlayingRightSidebarModel {
        id: panel
        player: root.player
        downloadsFolder: root.downloadsFolder
        lyricsSource: root.lyricsSource
    }

    // A page tab for assistive technology, checked while it is the player's tab; a click does not
    // toggle it, the player's tab decides.
    component PanelTab: PlainTab {
        id: tab
        required property string symbol
        required property string title
        required property bool selected
        active: selected
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        accessibleName: title
        focusRadius: 8
        background: Rectangle {
            radius: 6
            color: tab.selected ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }
        contentItem: Row {
            spacing: 6
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: tab.symbol
                pixelSize: 11
                weight: Font.Bold
                color: tab.selected ? "white" : Qt.rgba(1, 1, 1, 0.6)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tab.title
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: tab.selected ? "white" : Qt.rgba(1, 1, 1, 0.6)
            }
        }
    }

    component SongRow: PlainButton {
        id: songRow
        required property string title
        required property string artist
        required property url cover
        property bool current: false
        property bool playing: false
        property string badge: ""
        width: parent ? parent.width : 0
        height: 48
        leftPadding: 10
        rightPadding: 10
        accessibleName: title
        focusRadius: 10
        background: Rectangle {
            radius: 8
            color: songRow.current ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        }
        contentItem: Row {
            spacing: 10
            RemoteImage {
                width: 36
                height: 36
                url: songRow.cover
                cornerRadius: 6
                placeholderSymbol: "music.note"
                targetPixels: 80
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36 - 10 - 24
                spacing: 2
                Row {
                    width: parent.width
                    spacing: 6
                    Text {
                        width: Math.min(implicitWidth, parent.width - (badgeCapsule.visible ? badgeCapsule.width + 6 : 0))
                        text: songRow.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        font.weight: songRow.current ? Font.Bold : Font.Medium
                        color: songRow.current ? AppPalette.accent : "white"
                    }
                    Rectangle {
                        id: badgeCapsule
                        anchors.verticalCenter: parent.verticalCenter
                        visible: songRow.badge.length > 0
                        width: badgeText.implicitWidth + 8
                        height: badgeText.implicitHeight + 2
                        radius: height / 2
                        color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.18)
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: songRow.badge
                            font.pixelSize: 8
                            font.bold: true
                            color: AppPalette.accent
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: songRow.artist
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: Qt.rgba(1, 1, 1, 0.5)
                }
            }
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                visible: songRow.current && songRow.playing
                name: "speaker.wave.2.fill"
                pixelSize: 11
                color: AppPalette.accent
            }
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "header"
            width: parent.width
            height: tabs.height + 24
            Rectangle {
                id: tabs
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: tabsRow.implicitWidth + 6
                height: tabsRow.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                Row {
                    id: tabsRow
                    anchors.centerIn: parent
                    spacing: 4
                    PanelTab {
                        objectName: "lyricsTab"
                        symbol: "quote.bubble"
                        title: "Lyrics"
                        selected: panel.isLyricsTab
                        onClicked: panel.selectLyricsTab()
                    }
                    PanelTab {
                        objectName: "queueTab"
                        symbol: "list.bullet"
                        title: "Queue"
                        selected: !panel.isLyricsTab
                        onClicked: panel.selectQueueTab()
                    }
                }
            }
            PlayerIconButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark"
                pixelSize: 11
                weight: Font.Bold
                frameSize: 24
                corner: 12
                color: hovered ? "white" : Qt.rgba(1, 1, 1, 0.6)
                fill: hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                help: "Close Panel"
                onClicked: panel.close()
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.separator }

        Item {
            objectName: "lyricsTabContent"
            width: parent.width
            height: parent.height - y
            visible: panel.isLyricsTab

            Column {
                anchors.fill: parent
                spacing: 0

                Rectangle {
                    objectName: "nowPlayingRow"
                    visible: panel.hasSong
                    width: parent.width
                    height: visible ? 72 : 0
                    color: Qt.rgba(1, 1, 1, 0.03)
                    Row {
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        RemoteImage {
                            width: 48
                            height: 48
                            url: panel.artworkURL
                            cornerRadius: 8
                            placeholderSymbol: "music.note"
                            targetPixels: 120
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 60
                            spacing: 3
                            Text {
                                objectName: "title"
                                width: parent.width
                                text: panel.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.bold: true
                                color: "white"
                            }
                            Text {
                                objectName: "artist"
                                width: parent.width
                                text: panel.artistName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                color: Qt.rgba(1, 1, 1, 0.6)
                            }
                        }
                    }
                }
                Rectangle { visible: panel.hasSong; width: parent.width; height: 1; color: root.separator }

                Item {
                    width: parent.width
                    height: parent.height - y

                    Column {
                        objectName: "loadingState"
                        anchors.centerIn: parent
                        spacing: 12
                        visible: panel.isLoadingLyrics
                        BusyIndicator {
                            anchors.horizontalCenter: parent.horizontalCenter
                            running: panel.isLoadingLyrics
                        }
                        Text {
                            text: "Loading lyrics..."
                            font.pixelSize: 13
                            color: Qt.rgba(1, 1, 1, 0.5)
                        }
                    }

                    TimedLyricsList {
                        id: lyricsList
                        objectName: "lyricsList"
                        anchors.fill: parent
                        visible: !panel.isLoadingLyrics && panel.hasLyricLines
                        lines: panel.lyricLines
                        activeIndex: panel.activeLineIndex
                        hoveredIndex: panel.hoveredLineIndex
                        tracksHover: true
                        spacing: 14
                        endPadding: 24
                        sidePadding: 20
                        rowInset: 2
                        activeSize: 17
                        activeWeight: Font.Bold
                        activeColor: AppPalette.accent
                        activeScale: 1
                        inactiveSize: 14
                        inactiveWeight: Font.Medium
                        inactiveColor: Qt.rgba(1, 1, 1, 0.5)
                        hoveredColor: "white"
                        scrollDuration: 350
                        onLineClicked: (index) => panel.seekToLine(index)
                        onLineHovered: (index, hovered) => {
                            if (hovered)
                                panel.hoveredLineIndex = index;
                            else if (panel.hoveredLineIndex === index)
                                panel.hoveredLineIndex = -1;
                        }
                        onActiveIndexChanged: scrollToActive()
                    }

                    Column {
                        objectName: "emptyState"
                        anchors.centerIn: parent
                        spacing: 8
                        visible: !panel.isLoadingLyrics && !panel.hasLyricLines
                        SymbolImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "quote.bubble"
                            pixelSize: 36
                            color: Qt.rgba(1, 1, 1, 0.3)
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "No Lyrics Available"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Play a song to view lyrics here."
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.4)
                        }
                    }
                }
            }
        }

        ScrollView {
            objectName: "queueTabContent"
            width: parent.width
            height: parent.height - y
            visible: !panel.isLyricsTab
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            contentWidth: availableWidth
            // The column sits 16 in on every side, the bottom included.
            contentHeight: queueColumn.implicitHeight + 32

            Column {
                id: queueColumn
                x: 16
                y: 16
                width: root.width - 32
                spacing: 20

                Column {
                    objectName: "queuePart"
                    width: parent.width
                    spacing: 10
                    Item {
                        width: parent.width
                        height: autoMix.height
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Up Next"
                                font.pixelSize: 14
                                font.bold: true
                                color: "white"
                            }
                            Text {
                                objectName: "queueCount"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: panel.queueModel.count > 0
                                text: "(" + panel.queueModel.count + ")"
                                font.pixelSize: 12
                                color: Qt.rgba(1, 1, 1, 0.5)
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 8
                            SwitchPill {
                                id: autoMix
                                objectName: "autoMixSwitch"
                                symbol: "infinity"
                                symbolSize: 10
                                text: panel.autoMixLabel
                                fontSize: 10
                                fontWeight: Font.DemiBold
                                spacing: 4
                                horizontalInset: 8
                                verticalInset: 3
                                on: panel.isAutoPlayEnabled
                                onColor: AppPalette.accent
                                offColor: Qt.rgba(1, 1, 1, 0.6)
                                onFill: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.2)
                                onClicked: panel.toggleAutoPlay()
                            }
                            PlainButton {
                                objectName: "clearButton"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: panel.queueModel.count > 0
                                accessibleName: "Clear"
                                onClicked: panel.clearQueue()
                                contentItem: Text {
                                    text: "Clear"
                                    font.pixelSize: 11
                                    font.bold: true
                                    color: AppPalette.accent
                                }
                            }
                        }
                    }
                    Text {
                        visible: panel.queueModel.count === 0
                        topPadding: 8
                        bottomPadding: 8
                        text: "Queue is empty"
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                    Column {
                        width: parent.width
                        spacing: 4
                        Repeater {
                            model: panel.queueModel
                            delegate: SongRow {
                                required property int index
                                required property bool isCurrent
                                required property var model
                                current: isCurrent
                                badge: model.badge
                                playing: root.player ? root.player.isPlaying : false
                                onClicked: panel.playQueueEntry(index)
                            }
                        }
                    }
                }

                Rectangle { width: parent.width; height: 1; color: root.separator }

                Column {
                    objectName: "historyPart"
                    width: parent.width
                    spacing: 10
                    Row {
                        spacing: 8
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "clock.arrow.circlepath"
                            pixelSize: 13
                            weight: Font.Bold
                            color: AppPalette.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "History"
                            font.pixelSize: 14
                            font.bold: true
                            color: "white"
                        }
                    }
                    Text {
                        visible: panel.history.length === 0
                        topPadding: 8
                        bottomPadding: 8
                        text: "No listening history yet"
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                    Column {
                        width: parent.width
                        spacing: 4
                        Repeater {
                            model: panel.history
                            delegate: SongRow {
                                required property var modelData
                                required property int index
                                title: modelData.title
                                artist: modelData.artist
                                cover: modelData.cover
                                onClicked: panel.playHistorySong(index)
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The full-screen player: the cover on the ambient gradient with titles, progress and transport
// at the left, and the timed lyrics or the queue at the right.
Item {
    id: root

    required property PlayerController player
    required property MacPlayerPresentationViewModel presentation

    readonly property color grey: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 1)
    readonly property color titleGrey: Qt.rgba(158 / 255, 158 / 255, 167 / 255, 1)

    // From the top-leading to the bottom-trailing corner.
    RoundedGradient {
        objectName: "background"
        anchors.fill: parent
        startColor: Qt.rgba(root.presentation.ambientColor.r, root.presentation.ambientColor.g,
                            root.presentation.ambientColor.b, 0.32)
        middleColor: Qt.rgba(62 / 255, 62 / 255, 68 / 255, 1)
        endColor: Qt.rgba(42 / 255, 42 / 255, 48 / 255, 1)
    }

    Column {
        objectName: "fullScreenContent"
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "fullScreenTopBar"
            width: parent.width
            height: 24 + Math.max(header.height, volume.height)

            Rectangle {
                id: header
                objectName: "fullScreenHeader"
                x: 32
                y: 24
                width: headerRow.implicitWidth + 20
                height: headerRow.implicitHeight + 10
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.12)
                Row {
                    id: headerRow
                    anchors.centerIn: parent
                    spacing: 12
                    PlayerIconButton {
                        objectName: "closeButton"
                        symbol: "xmark"
                        pixelSize: 11
                        weight: Font.Bold
                        frameSize: 20
                        color: Qt.rgba(1, 1, 1, 0.85)
                        help: "Close Full Screen Player"
                        onClicked: root.presentation.closePlayer()
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 12
                        color: Qt.rgba(1, 1, 1, 0.2)
                    }
                    PlayerIconButton {
                        objectName: "miniCardButton"
                        symbol: "pip"
                        pixelSize: 12
                        weight: Font.Bold
                        frameSize: 20
                        color: Qt.rgba(1, 1, 1, 0.85)
                        help: "Switch to Mini Player"
                        onClicked: root.presentation.showMiniCard()
                    }
                }
            }

            Rectangle {
                id: volume
                objectName: "fullScreenVolume"
                anchors.right: parent.right
                anchors.rightMargin: 32
                y: 24
                width: volumeRow.implicitWidth + 24
                height: Math.max(volumeRow.implicitHeight + 10, header.height)
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.12)
                Row {
                    id: volumeRow
                    anchors.centerIn: parent
                    spacing: 8
                    PlayerSlider {
                        objectName: "volumeSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 100
                        shown: root.player ? root.player.volume : 0
                        onMoved: root.player.setVolume(value)
                    }
                    SymbolImage {
                        objectName: "volumeIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.presentation.volumeSymbol
                        pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                }
            }
        }

        Item {
            id: columnsArea
            width: parent.width
            height: parent.height - y

            Row {
                objectName: "fullScreenColumns"
                x: 48
                y: Math.max(16, (columnsArea.height - 48 - nowPlaying.implicitHeight) / 2)
                width: parent.width - 96
                height: columnsArea.height - y - 48
                spacing: 56

                Column {
                    id: nowPlaying
                    objectName: "fullScreenNowPlaying"
                    width: 360
                    spacing: 22

                    Item {
                        objectName: "fullScreenArtwork"
                        width: 340
                        height: 340
                        RoundedShadow {
                            anchors.fill: parent
                            anchors.margins: -spread
                            radius: 18
                            color: Qt.rgba(0, 0, 0, root.presentation.hasSong ? 0.45 : 0.3)
                            blurRadius: root.presentation.hasSong ? 24 : 18
                            offsetY: root.presentation.hasSong ? 12 : 8
                        }
                        RemoteImage {
                            anchors.fill: parent
                            visible: root.presentation.hasSong
                            url: root.presentation.artworkURL
                            cornerRadius: 18
                            placeholderSymbol: "music.note"
                            targetPixels: 720
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: !root.presentation.hasSong
                            radius: 18
                            color: Qt.rgba(42 / 255, 42 / 255, 48 / 255, 1)
                            SymbolImage {
                                anchors.centerIn: parent
                                name: "music.note"
                                pixelSize: 80
                                weight: Font.Bold
                                color: Qt.rgba(85 / 255, 85 / 255, 92 / 255, 1)
                            }
                        }
                    }

                    Column {
                        objectName: "fullScreenTitles"
                        width: 340
                        spacing: 4
                        Text {
                            objectName: "title"
                            width: parent.width
                            text: root.presentation.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 20
                            font.bold: true
                            color: "white"
                        }
                        Text {
                            objectName: "artist"
                            width: parent.width
                            visible: root.presentation.hasSong
                            text: root.presentation.artistName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 15
                            color: root.titleGrey
                        }
                    }

                    Column {
                        objectName: "fullScreenProgress"
                        width: 340
                        spacing: 6
                        PlayerSlider {
                            objectName: "progressSlider"
                            width: parent.width
                            shown: root.player ? root.player.progress : 0
                            enabled: root.presentation.hasSong
                            onMoved: root.player.seek(value)
                        }
                        Item {
                            objectName: "playbackTimes"
                            width: parent.width
                            height: elapsed.implicitHeight
                            Text {
                                id: elapsed
                                objectName: "elapsed"
                                text: root.presentation.elapsedText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: root.grey
                            }
                            Text {
                                objectName: "remaining"
                                anchors.right: parent.right
                                text: root.presentation.remainingText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: root.grey
                            }
                        }
                    }

                    Row {
                        objectName: "fullScreenTransport"
                        anchors.horizontalCenter: undefined
                        x: (340 - implicitWidth) / 2
                        spacing: 34
                        PlayerIconButton {
                            objectName: "shuffleButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "shuffle"
                            pixelSize: 15
                            weight: Font.DemiBold
                            color: root.player && root.player.isShuffleEnabled ? AppPalette.accent : root.grey
                            help: "Shuffle"
                            onClicked: root.player.toggleShuffle()
                        }
                        PlayerIconButton {
                            objectName: "previousButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "backward.fill"
                            pixelSize: 20
                            color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.3)
                            help: "Previous Track"
                            enabled: root.presentation.hasSong
                            onClicked: root.presentation.previousOrSkipBack()
                        }
                        PlayerIconButton {
                            objectName: "playButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: root.presentation.playSymbol
                            pixelSize: 32
                            weight: Font.Bold
                            frameSize: 44
                            help: root.presentation.playHelp
                            enabled: root.presentation.hasSong
                            onClicked: root.player.togglePlayPause()
                        }
                        PlayerIconButton {
                            objectName: "nextButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "forward.fill"
                            pixelSize: 20
                            color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.3)
                            help: "Next Track"
                            enabled: root.presentation.hasSong
                            onClicked: root.presentation.nextOrSkipForward()
                        }
                        PlayerIconButton {
                            objectName: "repeatButton"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: root.presentation.repeatSymbol
                            pixelSize: 15
                            weight: Font.DemiBold
                            color: root.presentation.isRepeatOn ? AppPalette.accent : root.grey
                            help: "Repeat"
                            onClicked: root.player.cycleRepeatMode()
                        }
                    }
                }

                Item {
                    objectName: "fullScreenRightPanel"
                    width: parent.width - 360 - 56
                    height: parent.height

                    Item {
                        objectName: "fullScreenLyricsPanel"
                        anchors.fill: parent
                        visible: opacity > 0
                        opacity: root.presentation.isLyricsPanel ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

                        TimedLyricsList {
                            id: lyricsList
                            objectName: "lyricsList"
                            anchors.fill: parent
                            visible: root.presentation.hasLyricLines
                            lines: root.presentation.lyricLines
                            activeIndex: root.presentation.activeLineIndex
                            onLineClicked: (index) => root.presentation.seekToLine(index)
                        }
                        Connections {
                            target: root.player
                            enabled: lyricsList.visible && root.presentation.isLyricsPanel
                            function onPositionChanged() { lyricsList.scrollToActive() }
                        }
                        Text {
                            objectName: "lyricsPlaceholder"
                            anchors.centerIn: parent
                            visible: !root.presentation.hasLyricLines
                            text: "Play a song to see lyrics here."
                            font.pixelSize: 14
                            color: root.grey
                        }
                    }

                    Column {
                        objectName: "fullScreenQueuePanel"
                        anchors.fill: parent
                        spacing: 18
                        visible: opacity > 0
                        opacity: root.presentation.isLyricsPanel ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

                        Row {
                            spacing: 12
                            SwitchPill {
                                objectName: "autoPlaySwitch"
                                symbol: "infinity"
                                text: root.presentation.autoPlayLabel
                                on: root.player ? root.player.isAutoPlayEnabled : false
                                onClicked: root.player.toggleAutoPlay()
                            }
                            SwitchPill {
                                objectName: "crossfadeSwitch"
                                symbol: "arrow.triangle.swap"
                                symbolSize: 11
                                text: "Crossfade"
                                on: root.presentation.isCrossfadeEnabled
                                onClicked: root.presentation.toggleCrossfade()
                            }
                        }
                        Item {
                            width: parent.width
                            height: clearText.implicitHeight
                            Text {
                                text: "Continue Playing"
                                font.pixelSize: 13
                                font.bold: true
                                color: "white"
                            }
                            Text {
                                id: clearText
                                objectName: "clearButton"
                                anchors.right: parent.right
                                text: "Clear"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Qt.rgba(224 / 255, 108 / 255, 117 / 255, 1)
                                TapHandler { onTapped: root.player.clearQueue() }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Qt.rgba(1, 1, 1, 0.12)
                        }
                        Item {
                            width: parent.width
                            height: parent.height - y
                            Text {
                                objectName: "emptyQueueMessage"
                                anchors.centerIn: parent
                                visible: queueList.count === 0
                                text: "There's no music in the queue."
                                font.pixelSize: 13
                                color: root.grey
                            }
                            ListView {
                                id: queueList
                                objectName: "queueList"
                                anchors.fill: parent
                                clip: true
                                spacing: 4
                                model: root.presentation.queueModel
                                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                                delegate: Rectangle {
                                    id: queueRow
                                    required property int index
                                    required property string title
                                    required property string artist
                                    required property url cover
                                    required property bool isCurrent
                                    width: queueList.width - 12
                                    height: 48
                                    radius: 8
                                    color: isCurrent ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                                    Row {
                                        x: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 20
                                        spacing: 12
                                        RemoteImage {
                                            width: 36
                                            height: 36
                                            url: queueRow.cover
                                            cornerRadius: 6
                                            placeholderSymbol: "music.note"
                                            targetPixels: 80
                                        }
                                        Column {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: parent.width - 36 - 24 - 24
                                            spacing: 2
                                            Text {
                                                width: parent.width
                                                text: queueRow.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font.pixelSize: 13
                                                font.weight: queueRow.isCurrent ? Font.Bold : Font.Medium
                                                color: queueRow.isCurrent ? AppPalette.accent : "white"
                                            }
                                            Text {
                                                width: parent.width
                                                text: queueRow.artist
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font.pixelSize: 11
                                                color: root.grey
                                            }
                                        }
                                        SymbolImage {
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: queueRow.isCurrent
                                            name: "speaker.wave.2.fill"
                                            pixelSize: 12
                                            color: AppPalette.accent
                                        }
                                    }
                                    TapHandler { onTapped: root.player.playQueueEntry(queueRow.index) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "rightPanelToggles"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 36
        anchors.bottomMargin: 32
        width: toggleRow.implicitWidth + 8
        height: toggleRow.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.12)
        Row {
            id: toggleRow
            anchors.centerIn: parent
            spacing: 4
            PlayerIconButton {
                objectName: "showLyricsButton"
                symbol: "quote.bubble"
                pixelSize: 13
                weight: Font.Bold
                frameSize: 28
                corner: 6
                color: root.presentation.isLyricsPanel ? "white" : Qt.rgba(1, 1, 1, 0.6)
                fill: root.presentation.isLyricsPanel ? Qt.rgba(1, 1, 1, 0.2) : "transparent"
                help: "Show Lyrics"
                onClicked: root.presentation.showLyrics()
            }
            PlayerIconButton {
                objectName: "showQueueButton"
                symbol: "list.bullet"
                pixelSize: 13
                weight: Font.Bold
                frameSize: 28
                corner: 6
                color: root.presentation.isLyricsPanel ? Qt.rgba(1, 1, 1, 0.6) : "white"
                fill: root.presentation.isLyricsPanel ? "transparent" : Qt.rgba(1, 1, 1, 0.2)
                help: "Show Queue"
                onClicked: root.presentation.showQueue()
            }
        }
    }
}

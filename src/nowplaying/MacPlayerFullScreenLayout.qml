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

    readonly property color grey: AppPalette.playerGrey
    readonly property color titleGrey: AppPalette.artistGrey

    // From the top-leading to the bottom-trailing corner.
    RoundedGradient {
        objectName: "background"
        anchors.fill: parent
        startColor: Qt.rgba(root.presentation.ambientColor.r, root.presentation.ambientColor.g,
                            root.presentation.ambientColor.b, 0.32)
        middleColor: AppPalette.ambientMiddle
        endColor: AppPalette.ambientDeep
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
                        accessibleName: "Volume"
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

                    Artwork {
                        objectName: "fullScreenArtwork"
                        size: 340
                        corner: 18
                        isEmpty: !root.presentation.hasSong
                        source: root.presentation.artworkURL
                        targetPixels: 720
                        outlineColor: "transparent"
                        shadowColor: Qt.rgba(0, 0, 0, root.presentation.hasSong ? 0.45 : 0.3)
                        shadowRadius: root.presentation.hasSong ? 24 : 18
                        shadowOffset: root.presentation.hasSong ? 12 : 8
                        emptyFill: AppPalette.ambientDeep
                        emptySymbolSize: 80
                        emptySymbolWeight: Font.Bold
                        emptySymbolColor: Qt.rgba(85 / 255, 85 / 255, 92 / 255, 1)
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
                        PlaybackErrorLine {
                            width: parent.width
                            player: root.player
                            pixelSize: 13
                        }
                    }

                    Column {
                        objectName: "fullScreenProgress"
                        width: 340
                        spacing: 6
                        PlayerSlider {
                            objectName: "progressSlider"
                            accessibleName: "Playback Position"
                            width: parent.width
                            shown: root.player ? root.player.progress : 0
                            enabled: root.presentation.hasSong
                            onMoved: root.player.seek(value)
                        }
                        PlaybackTimes {
                            objectName: "playbackTimes"
                            width: parent.width
                            elapsed: root.presentation.elapsedText
                            remaining: root.presentation.remainingText
                            pixelSize: 11
                            color: root.grey
                        }
                    }

                    PlayerTransport {
                        objectName: "fullScreenTransport"
                        width: 340
                        player: root.player
                        hasSong: root.presentation.hasSong
                        spacing: 34
                        modeSize: 15
                        modeWeight: Font.DemiBold
                        modeOffColor: root.grey
                        skipSize: 20
                        playSize: 32
                        playFrame: 44
                        showsHelp: true
                        previousHelp: "Previous Track"
                        nextHelp: "Next Track"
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
                            // A paused seek changes the line after the position.
                            onActiveIndexChanged: if (visible && root.presentation.isLyricsPanel) scrollToActive()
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
                            PlainButton {
                                id: clearText
                                objectName: "clearButton"
                                anchors.right: parent.right
                                accessibleName: "Clear"
                                onClicked: root.player.clearQueue()
                                contentItem: Text {
                                    text: "Clear"
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: AppPalette.alertRed
                                }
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
                            KeyboardListView {
                                id: queueList
                                objectName: "queueList"
                                Accessible.name: "Queue"
                                keyboardStartRow: root.player ? root.player.currentIndex : 0
                                onRowActivated: (index) => root.player.playQueueEntry(index)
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
                                    Accessible.role: Accessible.Button
                                    Accessible.name: title
                                    // Voice control and switch access press the row as a click does.
                                    Accessible.onPressAction: root.player.playQueueEntry(queueRow.index)
                                    FocusRing { visible: queueList.hasKeyboardRow(queueRow.index); inset: 1; radius: 8 }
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
                // Which panel shows, said beside the names, as the fill shows it.
                Accessible.description: PlayerControls.panelState(root.presentation.isLyricsPanel)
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
                Accessible.description: PlayerControls.panelState(!root.presentation.isLyricsPanel)
                onClicked: root.presentation.showQueue()
            }
        }
    }
}

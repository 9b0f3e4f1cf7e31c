import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The player at the foot of the sidebar: cover, title line, transport, progress, volume and the
// buttons that open the side panel's tabs and the player presentation.
Rectangle {
    id: root

    required property PlayerController player

    readonly property color secondaryGrey: AppPalette.artistGrey
    property bool isArtworkHovered: artworkButton.hovered
    property bool isTitleHovered: titleHover.hovered

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 28
    color: AppPalette.background

    MacSidebarPlayerModel {
        id: model
        player: root.player
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12

        PlainButton {
            id: artworkButton
            objectName: "artworkButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            scale: root.isArtworkHovered ? 1.05 : 1
            Behavior on scale { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.002 } }
            help: "Open Now Playing"
            focusRadius: 18
            onClicked: model.openPresentation()

            contentItem: Artwork {
                size: 96
                corner: 16
                isEmpty: !model.hasSong
                source: model.artworkURL
                targetPixels: 240
                outlineColor: Qt.rgba(1, 1, 1, model.hasSong ? 0.12 : 0.2)
                shadowColor: Qt.rgba(0, 0, 0, model.hasSong ? 0.4 : 0.3)
                shadowRadius: 10
                shadowOffset: 4
                emptyFill: "white"
                emptySymbolSize: 36
                emptySymbolWeight: Font.Bold
                emptySymbolColor: Qt.rgba(23 / 255, 23 / 255, 23 / 255, 1)
            }
        }

        Item {
            objectName: "trackLine"
            width: parent.width
            height: trackRow.implicitHeight
            Row {
                id: trackRow
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                spacing: 4
                Text {
                    id: titleText
                    objectName: "title"
                    width: Math.min(implicitWidth, trackRow.parent.width - artistText.width - 4)
                    text: model.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.bold: true
                    color: root.isTitleHovered ? AppPalette.accent : "white"
                }
                Text {
                    id: artistText
                    objectName: "artist"
                    // What the title leaves, and at least half the line when both are long.
                    width: Math.min(implicitWidth, Math.max(trackRow.parent.width / 2,
                                                            trackRow.parent.width - titleText.implicitWidth - 4))
                    text: model.artistText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: root.secondaryGrey
                }
            }
            HoverHandler { id: titleHover }
        }

        PlaybackErrorLine {
            width: parent.width
            player: root.player
        }

        PlayerTransport {
            objectName: "transport"
            anchors.horizontalCenter: parent.horizontalCenter
            player: root.player
            hasSong: model.hasSong
            showsModes: false
            spacing: 24
            skipSize: 14
            skipColor: Qt.rgba(1, 1, 1, 0.8)
            skipDisabledOpacity: 0.3
            playSize: 18
            playFrame: 32
            playHoverScale: 1.1
            showsHelp: true
        }

        Row {
            width: parent.width
            spacing: 8
            PlayerSlider {
                objectName: "progressSlider"
                accessibleName: "Playback Position"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 8 - 36
                tint: AppPalette.accent
                shown: root.player ? root.player.progress : 0
                enabled: model.hasSong
                onMoved: root.player.seek(value)
            }
            PlaybackTimes {
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                showsRemaining: false
                elapsed: root.player ? root.player.formattedPosition : ""
                pixelSize: 11
                color: root.secondaryGrey
            }
        }

        Item {
            width: parent.width
            height: Math.max(volumeRow.implicitHeight, modes.height)
            Row {
                id: volumeRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                PlayerIconButton {
                    objectName: "muteButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: model.muteSymbol
                    pixelSize: 11
                    color: root.secondaryGrey
                    accessibleName: "Mute"
                    enabled: model.hasSong
                    onClicked: model.toggleMute()
                }
                PlayerSlider {
                    objectName: "volumeSlider"
                    accessibleName: "Volume"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 64
                    tint: Qt.rgba(1, 1, 1, 0.8)
                    shown: root.player ? root.player.volume : 0
                    onMoved: root.player.setVolume(value)
                }
            }
            Rectangle {
                id: modes
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: modeRow.implicitWidth + 6
                height: modeRow.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                Row {
                    id: modeRow
                    anchors.centerIn: parent
                    spacing: 3
                    PlayerIconButton {
                        objectName: "lyricsToggle"
                        symbol: "quote.bubble"
                        pixelSize: 12
                        weight: Font.DemiBold
                        frameSize: 26
                        corner: 6
                        color: model.isLyricsOpen ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.75)
                        fill: model.isLyricsOpen ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                        help: "Now Playing Lyrics"
                        // Whether its panel shows, said beside the name, as the colour shows it.
                        Accessible.description: PlayerControls.panelState(model.isLyricsOpen)
                        onClicked: model.toggleLyrics()
                    }
                    PlayerIconButton {
                        objectName: "queueToggle"
                        symbol: "list.bullet"
                        pixelSize: 12
                        weight: Font.DemiBold
                        frameSize: 26
                        corner: 6
                        color: model.isQueueOpen ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.75)
                        fill: model.isQueueOpen ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                        accessibleName: "Now Playing Queue"
                        Accessible.description: PlayerControls.panelState(model.isQueueOpen)
                        onClicked: model.toggleQueue()
                    }
                    PlayerIconButton {
                        objectName: "miniPlayerButton"
                        symbol: "pip"
                        pixelSize: 11
                        weight: Font.DemiBold
                        frameSize: 26
                        corner: 6
                        color: Qt.rgba(1, 1, 1, 0.75)
                        fill: Qt.rgba(1, 1, 1, 0.06)
                        help: "Mini Player"
                        onClicked: model.openMiniPlayer()
                    }
                    PlayerIconButton {
                        objectName: "fullScreenButton"
                        symbol: "arrow.up.left.and.arrow.down.right"
                        pixelSize: 10
                        weight: Font.DemiBold
                        frameSize: 26
                        corner: 6
                        color: Qt.rgba(1, 1, 1, 0.75)
                        fill: Qt.rgba(1, 1, 1, 0.06)
                        help: "Full-Screen Player"
                        onClicked: model.openFullScreenPlayer()
                    }
                }
            }
        }
    }
}

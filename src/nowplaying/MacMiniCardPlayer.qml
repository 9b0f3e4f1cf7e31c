import QtQuick
import QtQuick.Controls
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The floating card: window buttons, options menu, flyout toggles and volume, the cover, the
// progress and the transport; a lyrics or queue flyout hangs under it.
Item {
    id: root

    required property PlayerController player
    required property MacPlayerPresentationViewModel presentation

    readonly property color idle: Qt.rgba(1, 1, 1, 0.75)

    RoundedShadow {
        anchors.fill: parent
        anchors.margins: -spread
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.65)
        blurRadius: 24
        offsetY: 12
    }
    Rectangle {
        objectName: "miniCardBackground"
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(20 / 255, 20 / 255, 25 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    Column {
        objectName: "miniCardContent"
        x: 16
        y: 16
        width: 320 - 32
        height: 320 - 32
        spacing: 8

        Item {
            id: topBar
            objectName: "miniTopBar"
            width: parent.width
            height: 32

            Row {
                objectName: "miniWindowButtons"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                WindowButton {
                    objectName: "closeButton"
                    color: AppPalette.windowClose
                    help: "Close Player"
                    onClicked: root.presentation.closePlayer()
                }
                WindowButton {
                    objectName: "minimizeButton"
                    color: AppPalette.windowMinimize
                    help: "Minimize Window"
                    onClicked: root.presentation.minimizeWindow(root.Window.window)
                }
                WindowButton {
                    objectName: "fullScreenButton"
                    color: AppPalette.windowZoom
                    help: "Full Screen Mode"
                    onClicked: root.presentation.showFullScreen()
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                PlayerIconButton {
                    id: optionsButton
                    objectName: "optionsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "ellipsis"
                    pixelSize: 11
                    weight: Font.Bold
                    frameSize: 26
                    corner: 13
                    color: Qt.rgba(1, 1, 1, 0.85)
                    fill: Qt.rgba(1, 1, 1, 0.08)
                    help: "More Options"
                    onClicked: optionsMenu.open()

                    Menu {
                        id: optionsMenu
                        objectName: "moreOptionsMenu"
                        y: optionsButton.height
                        // Kept inside the small window: a popup never leaves it.
                        margins: 4
                        PlainMenuItem {
                            visible: root.presentation.hasSong
                            height: visible ? implicitHeight : 0
                            enabled: false
                            text: root.presentation.title
                            font.bold: true
                        }
                        PlainMenuItem {
                            visible: root.presentation.hasSong
                            height: visible ? implicitHeight : 0
                            enabled: false
                            text: root.presentation.artistName
                            font.pixelSize: 11
                        }
                        MenuSeparator {
                            visible: root.presentation.hasSong
                            height: visible ? implicitHeight : 0
                        }
                        PlainMenuItem {
                            text: "Full Screen Mode"
                            onTriggered: root.presentation.showFullScreen()
                        }
                        PlainMenuItem {
                            text: "Compact Bar Mode"
                            onTriggered: root.presentation.showCompactBar()
                        }
                        MenuSeparator {}
                        PlainMenuItem {
                            text: "Close Player"
                            onTriggered: root.presentation.closePlayer()
                        }
                    }
                }

                Rectangle {
                    objectName: "miniPanelToggles"
                    anchors.verticalCenter: parent.verticalCenter
                    width: toggles.implicitWidth + 6
                    height: toggles.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.55)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.08)
                    Row {
                        id: toggles
                        anchors.centerIn: parent
                        spacing: 4
                        PlayerIconButton {
                            objectName: "lyricsToggle"
                            symbol: "quote.bubble"
                            pixelSize: 11
                            weight: Font.DemiBold
                            frameSize: 26
                            corner: 6
                            color: root.presentation.isLyricsFlyoutOpen ? "white" : root.idle
                            fill: root.presentation.isLyricsFlyoutOpen ? AppPalette.flyoutRed : "transparent"
                            help: "Toggle Lyrics"
                            // Whether its flyout shows, said beside the name, as the colour shows it.
                            Accessible.description: PlayerControls.panelState(root.presentation.isLyricsFlyoutOpen)
                            onClicked: root.presentation.toggleLyricsFlyout()
                        }
                        PlayerIconButton {
                            objectName: "queueToggle"
                            symbol: "list.bullet"
                            pixelSize: 11
                            weight: Font.DemiBold
                            frameSize: 26
                            corner: 6
                            color: root.presentation.isQueueFlyoutOpen ? "white" : root.idle
                            fill: root.presentation.isQueueFlyoutOpen ? AppPalette.flyoutRed : "transparent"
                            help: "Toggle Queue"
                            Accessible.description: PlayerControls.panelState(root.presentation.isQueueFlyoutOpen)
                            onClicked: root.presentation.toggleQueueFlyout()
                        }
                        PlayerIconButton {
                            id: volumeButton
                            objectName: "volumeButton"
                            symbol: root.presentation.volumeSymbol
                            pixelSize: 11
                            weight: Font.DemiBold
                            frameSize: 26
                            color: root.idle
                            help: "Volume"
                            onClicked: root.presentation.toggleVolumePopover()

                            Popup {
                                objectName: "volumePopover"
                                x: volumeButton.width - width
                                y: volumeButton.height + 4
                                padding: 0
                                margins: 4
                                // A press on the volume button toggles it; any other press outside closes it.
                                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                                focus: true
                                visible: root.presentation.isVolumePopoverOpen
                                onClosed: root.presentation.isVolumePopoverOpen = false
                                MacMiniVolumeSlider { player: root.player }
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "miniArtwork"
            width: parent.width
            height: parent.height - topBar.height - progress.height - transport.height - 3 * parent.spacing
            Artwork {
                anchors.centerIn: parent
                size: 124
                corner: 16
                isEmpty: !root.presentation.hasSong
                source: root.presentation.artworkURL
                targetPixels: 320
                outlineColor: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 0.12 : 0.08)
                shadowColor: root.presentation.hasSong ? Qt.rgba(0, 0, 0, 0.45) : "transparent"
                shadowRadius: 12
                shadowOffset: 6
                emptyFill: Qt.rgba(26 / 255, 26 / 255, 34 / 255, 1)
                emptySymbolSize: 54
                emptySymbolWeight: Font.DemiBold
                emptySymbolColor: Qt.rgba(50 / 255, 50 / 255, 61 / 255, 1)
            }
        }

        Column {
            id: progress
            objectName: "miniProgress"
            width: parent.width
            spacing: 3
            PlayerSlider {
                objectName: "progressSlider"
                accessibleName: "Playback Position"
                width: parent.width
                shown: root.player ? root.player.progress : 0
                enabled: root.presentation.hasSong
                onMoved: root.player.seek(value)
            }
            PlaybackTimes {
                width: parent.width
                elapsed: root.presentation.elapsedText
                remaining: root.presentation.remainingText
                pixelSize: 10
                color: Qt.rgba(1, 1, 1, 0.65)
            }
        }

        PlayerTransport {
            id: transport
            objectName: "miniTransport"
            x: 4
            width: parent.width - 8
            height: 32
            player: root.player
            hasSong: root.presentation.hasSong
            spread: true
            spacing: 22
            modeSize: 13
            modeWeight: Font.Medium
            modeOffColor: root.idle
            skipSize: 16
            skipDisabledOpacity: 0.35
            playSize: 22
            playFrame: 32
        }
    }

    // The flyout shows only inside the card as the card grows under it, and slides down from the
    // card's lower edge as it fades in.
    Item {
        id: flyoutArea
        objectName: "flyoutArea"
        readonly property bool open: root.presentation.isLyricsFlyoutOpen || root.presentation.isQueueFlyoutOpen
        y: 320
        width: 320
        height: Math.max(0, root.height - 320)
        clip: true

        Rectangle {
            width: 320
            height: 1
            visible: flyouts.visible
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        MacMiniCardFlyouts {
            id: flyouts
            objectName: "flyoutContent"
            y: flyoutArea.open ? 1 : -24
            Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            width: 320
            height: 319
            clip: true
            player: root.player
            presentation: root.presentation
            visible: opacity > 0
            opacity: flyoutArea.open ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
    }
}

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
                    color: Qt.rgba(255 / 255, 95 / 255, 86 / 255, 1)
                    help: "Close Player"
                    onClicked: root.presentation.closePlayer()
                }
                WindowButton {
                    objectName: "minimizeButton"
                    color: Qt.rgba(255 / 255, 189 / 255, 46 / 255, 1)
                    help: "Minimize Window"
                    onClicked: root.presentation.minimizeWindow(root.Window.window)
                }
                WindowButton {
                    objectName: "fullScreenButton"
                    color: Qt.rgba(39 / 255, 201 / 255, 63 / 255, 1)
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
                        MenuItem {
                            visible: root.presentation.hasSong
                            height: visible ? implicitHeight : 0
                            enabled: false
                            text: root.presentation.title
                            font.bold: true
                        }
                        MenuItem {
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
                        MenuItem {
                            text: "Full Screen Mode"
                            onTriggered: root.presentation.showFullScreen()
                        }
                        MenuItem {
                            text: "Compact Bar Mode"
                            onTriggered: root.presentation.showCompactBar()
                        }
                        MenuSeparator {}
                        MenuItem {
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
                            fill: root.presentation.isLyricsFlyoutOpen ? Qt.rgba(1, 59 / 255, 48 / 255, 1) : "transparent"
                            help: "Toggle Lyrics"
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
                            fill: root.presentation.isQueueFlyoutOpen ? Qt.rgba(1, 59 / 255, 48 / 255, 1) : "transparent"
                            help: "Toggle Queue"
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
            Item {
                anchors.centerIn: parent
                width: 124
                height: 124
                RoundedShadow {
                    anchors.fill: parent
                    anchors.margins: -spread
                    visible: root.presentation.hasSong
                    radius: 16
                    color: Qt.rgba(0, 0, 0, 0.45)
                    blurRadius: 12
                    offsetY: 6
                }
                RemoteImage {
                    anchors.fill: parent
                    visible: root.presentation.hasSong
                    url: root.presentation.artworkURL
                    cornerRadius: 16
                    placeholderSymbol: "music.note"
                    targetPixels: 320
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !root.presentation.hasSong
                    radius: 16
                    color: Qt.rgba(26 / 255, 26 / 255, 34 / 255, 1)
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "music.note"
                        pixelSize: 54
                        weight: Font.DemiBold
                        color: Qt.rgba(50 / 255, 50 / 255, 61 / 255, 1)
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 0.12 : 0.08)
                }
            }
        }

        Column {
            id: progress
            objectName: "miniProgress"
            width: parent.width
            spacing: 3
            PlayerSlider {
                objectName: "progressSlider"
                width: parent.width
                shown: root.player ? root.player.progress : 0
                enabled: root.presentation.hasSong
                onMoved: root.player.seek(value)
            }
            Item {
                width: parent.width
                height: elapsed.implicitHeight
                Text {
                    id: elapsed
                    objectName: "elapsed"
                    text: root.presentation.elapsedText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.65)
                }
                Text {
                    objectName: "remaining"
                    anchors.right: parent.right
                    text: root.presentation.remainingText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.65)
                }
            }
        }

        Item {
            id: transport
            objectName: "miniTransport"
            x: 4
            width: parent.width - 8
            height: 32
            PlayerIconButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "shuffle"
                pixelSize: 13
                weight: Font.Medium
                color: root.player && root.player.isShuffleEnabled ? AppPalette.accent : root.idle
                onClicked: root.player.toggleShuffle()
            }
            Row {
                anchors.centerIn: parent
                spacing: 22
                PlayerIconButton {
                    objectName: "previousButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "backward.fill"
                    pixelSize: 16
                    color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.35)
                    enabled: root.presentation.hasSong
                    onClicked: root.presentation.previousOrSkipBack()
                }
                PlayerIconButton {
                    objectName: "playButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: root.presentation.playSymbol
                    pixelSize: 22
                    weight: Font.Bold
                    frameSize: 32
                    enabled: root.presentation.hasSong
                    onClicked: root.player.togglePlayPause()
                }
                PlayerIconButton {
                    objectName: "nextButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "forward.fill"
                    pixelSize: 16
                    color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.35)
                    enabled: root.presentation.hasSong
                    onClicked: root.presentation.nextOrSkipForward()
                }
            }
            PlayerIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.presentation.repeatSymbol
                pixelSize: 13
                weight: Font.Medium
                color: root.presentation.isRepeatOn ? AppPalette.accent : root.idle
                onClicked: root.player.cycleRepeatMode()
            }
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

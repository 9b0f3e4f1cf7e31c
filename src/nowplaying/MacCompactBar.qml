import QtQuick
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The smallest player form: a 320 × 120 bar with the brand between expand and close, the
// progress and the transport.
Item {
    id: root

    required property PlayerController player
    required property MacPlayerPresentationViewModel presentation

    readonly property color grey: Qt.rgba(142 / 255, 142 / 255, 147 / 255, 1)

    RoundedShadow {
        anchors.fill: parent
        anchors.margins: -spread
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.65)
        blurRadius: 24
        offsetY: 12
    }
    Rectangle {
        objectName: "compactBarBackground"
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(27 / 255, 27 / 255, 34 / 255, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Item {
            objectName: "compactBarTopRow"
            width: parent.width
            height: 18
            PlayerIconButton {
                objectName: "expandButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.up.left.and.arrow.down.right"
                pixelSize: 11
                weight: Font.Bold
                color: Qt.rgba(1, 1, 1, 0.7)
                help: "Expand to Card Mode"
                onClicked: root.presentation.showMiniCard()
            }
            BrandWordmark {
                anchors.centerIn: parent
                height: 18
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                Accessible.ignored: true
            }
            PlayerIconButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark"
                pixelSize: 10
                weight: Font.Bold
                color: Qt.rgba(1, 1, 1, 0.7)
                help: "Close Player"
                onClicked: root.presentation.closePlayer()
            }
        }

        Column {
            objectName: "compactBarProgress"
            width: parent.width
            spacing: 2
            PlayerSlider {
                objectName: "progressSlider"
                width: parent.width
                implicitHeight: 12
                tint: Qt.rgba(1, 1, 1, 0.85)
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
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: root.grey
                }
                Text {
                    objectName: "remaining"
                    anchors.right: parent.right
                    text: root.presentation.remainingText
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: root.grey
                }
            }
        }

        Row {
            objectName: "compactBarTransport"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 22
            PlayerIconButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "shuffle"
                pixelSize: 12
                color: root.player && root.player.isShuffleEnabled ? AppPalette.accent : root.grey
                onClicked: root.player.toggleShuffle()
            }
            PlayerIconButton {
                objectName: "previousButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "backward.fill"
                pixelSize: 14
                color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.3)
                enabled: root.presentation.hasSong
                onClicked: root.presentation.previousOrSkipBack()
            }
            PlayerIconButton {
                objectName: "playButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.presentation.playSymbol
                pixelSize: 20
                weight: Font.Bold
                enabled: root.presentation.hasSong
                onClicked: root.player.togglePlayPause()
            }
            PlayerIconButton {
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "forward.fill"
                pixelSize: 14
                color: Qt.rgba(1, 1, 1, root.presentation.hasSong ? 1 : 0.3)
                enabled: root.presentation.hasSong
                onClicked: root.presentation.nextOrSkipForward()
            }
            PlayerIconButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.presentation.repeatSymbol
                pixelSize: 12
                color: root.presentation.isRepeatOn ? AppPalette.accent : root.grey
                onClicked: root.player.cycleRepeatMode()
            }
        }
    }
}

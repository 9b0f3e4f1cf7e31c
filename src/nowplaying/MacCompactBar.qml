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

    readonly property color grey: AppPalette.playerGrey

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
        color: AppPalette.playerSurface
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
                accessibleName: "Playback Position"
                width: parent.width
                implicitHeight: 12
                tint: Qt.rgba(1, 1, 1, 0.85)
                shown: root.player ? root.player.progress : 0
                enabled: root.presentation.hasSong
                onMoved: root.player.seek(value)
            }
            PlaybackTimes {
                width: parent.width
                elapsed: root.presentation.elapsedText
                remaining: root.presentation.remainingText
                pixelSize: 9
                color: root.grey
            }
        }

        PlayerTransport {
            objectName: "compactBarTransport"
            anchors.horizontalCenter: parent.horizontalCenter
            player: root.player
            hasSong: root.presentation.hasSong
            spacing: 22
            modeSize: 12
            modeOffColor: root.grey
            skipSize: 14
            playSize: 20
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Playback

// A media address played by the native engine, with inline controls: play/pause, a seek bar,
// the time and mute. Space plays or pauses; the arrows seek by five seconds.
FocusScope {
    id: player
    objectName: "nativeVideoPlayer"

    required property url url
    signal started()

    readonly property alias video: video
    readonly property bool failed: video.status === MpvVideoItem.Failed

    focus: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: "Video"

    Keys.onSpacePressed: video.togglePlaying()
    Keys.onLeftPressed: video.seek(Math.max(0, video.position - 5))
    Keys.onRightPressed: video.seek(video.position + 5)

    MpvVideoItem {
        id: video
        objectName: "mpvVideoItem"
        anchors.fill: parent
        source: player.url
        onPlaybackStarted: player.started()
    }
    // Leaving stops the video and frees its engine.
    Component.onDestruction: video.release()

    ColumnLayout {
        objectName: "videoFailed"
        anchors.centerIn: parent
        visible: player.failed
        spacing: 10

        Text {
            objectName: "videoFailedText"
            Layout.alignment: Qt.AlignHCenter
            text: "This video could not be played."
            textFormat: Text.PlainText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            font.pixelSize: 15
            color: "white"
        }
        PlainButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            accessibleName: "Try Again"
            implicitWidth: retryLabel.implicitWidth + 20
            implicitHeight: retryLabel.implicitHeight + 10
            onClicked: video.retry()
            Text {
                id: retryLabel
                anchors.centerIn: parent
                text: "Try Again"
                font.pixelSize: 13
                color: "white"
            }
        }
    }

    function timeText(seconds) {
        const whole = Math.max(0, Math.floor(seconds));
        const s = whole % 60;
        return Math.floor(whole / 60) + ":" + (s < 10 ? "0" : "") + s;
    }

    Rectangle {
        objectName: "videoControls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36
        color: Qt.rgba(0, 0, 0, 0.55)
        visible: !player.failed

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8

            PlainButton {
                objectName: "playPauseButton"
                accessibleName: video.playing ? "Pause" : "Play"
                implicitWidth: 24
                implicitHeight: 24
                onClicked: video.togglePlaying()
                SymbolImage {
                    anchors.centerIn: parent
                    name: video.playing ? "pause.fill" : "play.fill"
                    pixelSize: 18
                    color: "white"
                }
            }
            Slider {
                id: seekBar
                objectName: "seekBar"
                Layout.fillWidth: true
                from: 0
                to: Math.max(video.duration, 0.001)
                value: pressed ? value : video.position
                focusPolicy: Qt.TabFocus
                Accessible.name: "Position"
                onMoved: video.seek(value)
            }
            Text {
                objectName: "timeText"
                text: player.timeText(video.position) + " / " + player.timeText(video.duration)
                font.pixelSize: 12
                color: "white"
            }
            PlainButton {
                objectName: "muteButton"
                accessibleName: video.muted ? "Unmute" : "Mute"
                implicitWidth: 24
                implicitHeight: 24
                onClicked: video.muted = !video.muted
                SymbolImage {
                    anchors.centerIn: parent
                    name: video.muted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                    pixelSize: 18
                    color: "white"
                }
            }
        }
    }
}

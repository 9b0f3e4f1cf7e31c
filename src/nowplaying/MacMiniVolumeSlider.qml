import QtQuick
import Tunora.Playback
import Tunora.NowPlaying

// The mini card's volume popover: one slider over the player's volume.
Rectangle {
    id: root

    required property PlayerController player

    implicitWidth: 120 + 20
    implicitHeight: slider.implicitHeight + 20
    color: Qt.rgba(27 / 255, 27 / 255, 34 / 255, 1)

    PlayerSlider {
        id: slider
        objectName: "volumeSlider"
        anchors.centerIn: parent
        width: 120
        shown: root.player ? root.player.volume : 0
        onMoved: root.player.setVolume(value)
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The mini card's volume popover: one slider over the player's volume.
Rectangle {
    id: root

    required property PlayerController player

    implicitWidth: 120 + 20
    implicitHeight: slider.implicitHeight + 20
    color: AppPalette.playerSurface

    PlayerSlider {
        id: slider
        objectName: "volumeSlider"
        accessibleName: "Volume"
        // Opened from the keyboard, the popover hands the focus to its slider.
        focus: true
        anchors.centerIn: parent
        width: 120
        shown: root.player ? root.player.volume : 0
        onMoved: root.player.setVolume(value)
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The transport every player form shares: shuffle, previous, play/pause, next and repeat, each
// form with its own sizes and colours. Packed, the buttons stand in one row centred in the item;
// spread, shuffle and repeat go to the edges around the centre group. With fewer than two queue
// entries previous and next move 15 seconds within the song.
Item {
    id: transport

    required property PlayerController player
    required property bool hasSong
    // The sidebar's transport has no shuffle and repeat.
    property bool showsModes: true
    property bool spread: false
    property real spacing: 24

    property real modeSize: 15
    property int modeWeight: Font.Normal
    property color modeOffColor: AppPalette.playerGrey
    property real skipSize: 14
    property color skipColor: "white"
    property real skipDisabledOpacity: 0.3
    property real playSize: 18
    property real playFrame: 0
    property real playHoverScale: 1
    // Help texts; a form without them still names its buttons for assistive technology.
    property bool showsHelp: false
    property string previousHelp: "Previous"
    property string nextHelp: "Next"

    readonly property bool isPlaying: player ? player.isPlaying : false
    readonly property int repeatMode: player ? player.repeatMode : 0

    readonly property real centreWidth: previous.width + play.width + next.width + 2 * spacing
    readonly property real packedWidth: centreWidth + (showsModes ? shuffle.width + repeat.width + 2 * spacing : 0)
    readonly property real packedStart: Math.max(0, (width - packedWidth) / 2)
    readonly property real centreStart: spread ? (width - centreWidth) / 2
                                               : packedStart + (showsModes ? shuffle.width + spacing : 0)

    implicitWidth: packedWidth
    implicitHeight: Math.max(play.implicitHeight, previous.implicitHeight, showsModes ? shuffle.implicitHeight : 0)

    PlayerIconButton {
        id: shuffle
        objectName: "shuffleButton"
        x: transport.spread ? 0 : transport.packedStart
        anchors.verticalCenter: parent.verticalCenter
        visible: transport.showsModes
        symbol: "shuffle"
        pixelSize: transport.modeSize
        weight: transport.modeWeight
        color: transport.player && transport.player.isShuffleEnabled ? AppPalette.accent : transport.modeOffColor
        help: transport.showsHelp ? "Shuffle" : ""
        accessibleName: "Shuffle"
        // The colour alone tells a screen reader nothing: the state is said, and said again as it
        // changes.
        Accessible.description: PlayerControls.shuffleState(transport.player ? transport.player.isShuffleEnabled : false)
        onClicked: transport.player.toggleShuffle()
    }
    PlayerIconButton {
        id: previous
        objectName: "previousButton"
        x: transport.centreStart
        anchors.verticalCenter: parent.verticalCenter
        symbol: "backward.fill"
        pixelSize: transport.skipSize
        color: Qt.rgba(transport.skipColor.r, transport.skipColor.g, transport.skipColor.b,
                       transport.hasSong ? transport.skipColor.a : transport.skipDisabledOpacity)
        help: transport.showsHelp ? transport.previousHelp : ""
        accessibleName: transport.previousHelp
        enabled: transport.hasSong
        onClicked: PlayerControls.previousOrSkipBack(transport.player)
    }
    PlayerIconButton {
        id: play
        objectName: "playButton"
        x: previous.x + previous.width + transport.spacing
        anchors.verticalCenter: parent.verticalCenter
        symbol: PlayerControls.playSymbol(transport.isPlaying)
        pixelSize: transport.playSize
        weight: Font.Bold
        frameSize: transport.playFrame
        hoverScale: transport.playHoverScale
        help: transport.showsHelp ? PlayerControls.playHelp(transport.isPlaying) : ""
        accessibleName: PlayerControls.playHelp(transport.isPlaying)
        enabled: transport.hasSong
        onClicked: transport.player.togglePlayPause()
    }
    PlayerIconButton {
        id: next
        objectName: "nextButton"
        x: play.x + play.width + transport.spacing
        anchors.verticalCenter: parent.verticalCenter
        symbol: "forward.fill"
        pixelSize: transport.skipSize
        color: previous.color
        help: transport.showsHelp ? transport.nextHelp : ""
        accessibleName: transport.nextHelp
        enabled: transport.hasSong
        onClicked: PlayerControls.nextOrSkipForward(transport.player)
    }
    PlayerIconButton {
        id: repeat
        objectName: "repeatButton"
        x: transport.spread ? transport.width - width : next.x + next.width + transport.spacing
        anchors.verticalCenter: parent.verticalCenter
        visible: transport.showsModes
        symbol: PlayerControls.repeatSymbol(transport.repeatMode)
        pixelSize: transport.modeSize
        weight: transport.modeWeight
        color: PlayerControls.isRepeatOn(transport.repeatMode) ? AppPalette.accent : transport.modeOffColor
        help: transport.showsHelp ? "Repeat" : ""
        accessibleName: "Repeat"
        Accessible.description: PlayerControls.repeatState(transport.repeatMode)
        onClicked: transport.player.cycleRepeatMode()
    }
}

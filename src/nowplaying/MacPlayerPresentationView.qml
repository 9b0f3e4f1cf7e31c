import QtQuick
import Tunora.Shell
import Tunora.Playback
import Tunora.NowPlaying

// The now-playing surface that takes over the window: full screen, mini card or compact bar.
// The host hides it on `close`.
Item {
    id: root

    required property PlayerController player
    // The downloads folder (for downloaded lyrics); empty while there is none.
    property string downloadsFolder: ""
    property SongLyricsSource lyricsSource: null

    signal close()

    readonly property alias presentation: viewModel

    MacPlayerPresentationViewModel {
        id: viewModel
        player: root.player
        downloadsFolder: root.downloadsFolder
        lyricsSource: root.lyricsSource
        onCloseRequested: root.close()
    }

    // The form the controller asks for is taken at once: nothing fades or loads before it.
    property bool appeared: false
    Component.onCompleted: {
        viewModel.appear()
        appeared = true
    }
    Component.onDestruction: viewModel.disappear()

    Loader {
        id: fullScreen
        objectName: "fullScreenLayout"
        anchors.fill: parent
        active: root.appeared && opacity > 0
        opacity: viewModel.isFullScreen ? 1 : 0
        Behavior on opacity {
            enabled: root.appeared
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        sourceComponent: MacPlayerFullScreenLayout {
            player: root.player
            presentation: viewModel
        }
    }

    Loader {
        objectName: "miniCard"
        width: 320
        height: viewModel.miniCardHeight
        anchors.horizontalCenter: parent.horizontalCenter
        active: root.appeared && opacity > 0
        opacity: viewModel.isMiniCard ? 1 : 0
        Behavior on opacity {
            enabled: root.appeared
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        Behavior on height { SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.5 } }
        sourceComponent: Item {
            WindowAccessor {
                anchors.fill: parent
                onWindowFound: (window) => MacWindowManager.attach(window)
            }
            MacMiniCardPlayer {
                anchors.fill: parent
                player: root.player
                presentation: viewModel
            }
        }
    }

    Loader {
        objectName: "compactBar"
        width: 320
        height: 120
        anchors.horizontalCenter: parent.horizontalCenter
        active: root.appeared && opacity > 0
        opacity: viewModel.isCompactBar ? 1 : 0
        Behavior on opacity {
            enabled: root.appeared
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        sourceComponent: Item {
            WindowAccessor {
                anchors.fill: parent
                onWindowFound: (window) => MacWindowManager.attach(window)
            }
            MacCompactBar {
                anchors.fill: parent
                player: root.player
                presentation: viewModel
            }
        }
    }
}

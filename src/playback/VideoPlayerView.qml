import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Playback

// A music video for an address text: YouTube videos in the embedded web player, http and https
// media addresses in the native player, anything else as "Video unavailable".
Rectangle {
    id: view
    objectName: "videoPlayerView"

    required property string videoUrl

    color: "black"
    implicitWidth: 320
    implicitHeight: 180

    VideoPlayerViewModel {
        id: model
        videoUrl: view.videoUrl
    }

    // A page that fails in the web player (or its render process going) ends in the
    // unavailable view; a new address tries again.
    property bool webFailed: false
    Connections {
        target: model
        function onContentChanged() { view.webFailed = false }
    }

    readonly property int shown: webFailed ? VideoPlayerViewModel.Unavailable : model.content

    Loader {
        id: webLoader
        objectName: "youTubeWebPlayerLoader"
        anchors.fill: parent
        active: view.shown === VideoPlayerViewModel.YouTube
        // A plain resource, read only when the first YouTube video shows: the web engine is
        // an optional package and nothing is built against it.
        source: active ? Qt.resolvedUrl("YouTubeWebPlayer.qml") : ""
        onLoaded: item.videoID = Qt.binding(() => model.videoID)
        Connections {
            target: webLoader.item
            ignoreUnknownSignals: true
            function onFailed() { view.webFailed = true }
            function onStarted() { model.videoStarted() }
        }
    }

    Loader {
        id: nativeLoader
        anchors.fill: parent
        active: view.shown === VideoPlayerViewModel.Native
        sourceComponent: NativeVideoPlayer {
            url: model.nativeUrl
            onStarted: model.videoStarted()
        }
    }

    FocusScope {
        objectName: "videoUnavailable"
        anchors.fill: parent
        visible: view.shown === VideoPlayerViewModel.Unavailable
        Accessible.role: Accessible.StaticText
        Accessible.name: "Video unavailable"

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 24, 420)
            spacing: 10

            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                name: "video.slash"
                pixelSize: 36
                color: AppPalette.secondaryText
            }
            Text {
                objectName: "videoUnavailableTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Video unavailable"
                font.pixelSize: 17
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                objectName: "videoUnavailableReason"
                Layout.fillWidth: true
                visible: text.length > 0
                text: model.unavailableReason
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
            PlainButton {
                objectName: "openInBrowserButton"
                Layout.alignment: Qt.AlignHCenter
                visible: model.browserUrl.toString().length > 0
                accessibleName: "Open in Browser"
                implicitWidth: browserLabel.implicitWidth + 20
                implicitHeight: browserLabel.implicitHeight + 10
                onClicked: model.openInBrowser()
                Text {
                    id: browserLabel
                    anchors.centerIn: parent
                    text: "Open in Browser"
                    font.pixelSize: 13
                    color: "white"
                }
            }
        }
    }
}

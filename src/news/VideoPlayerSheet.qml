import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Playback

// The article's video in a modal sheet: black, the article's title and "Close" in a bar above
// the video. The page opens it while its selected video is set and clears that when it closes.
Popup {
    id: sheet
    objectName: "videoPlayerSheet"

    required property url url
    required property string title

    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    // Never smaller than 600 x 450, however small the window.
    width: Math.max(600, Math.min(parent ? parent.width - 120 : 600, 840))
    height: Math.max(450, Math.min(parent ? parent.height - 80 : 450, width * 9 / 16 + bar.height))

    background: Rectangle { color: "black" }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title

        Rectangle {
            id: bar
            objectName: "videoSheetBar"
            Layout.fillWidth: true
            implicitHeight: 44
            color: "#161616"

            PlainButton {
                id: closeButton
                objectName: "closeButton"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                accessibleName: "Close"
                implicitWidth: closeLabel.implicitWidth + 16
                implicitHeight: 28
                focus: true
                onClicked: sheet.close()
                Text {
                    id: closeLabel
                    anchors.centerIn: parent
                    text: "Close"
                    font.pixelSize: 13
                    color: "white"
                }
            }
            Text {
                objectName: "videoSheetTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * (closeButton.width + 24))
                text: sheet.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
            }
        }

        // Playback lives in the view and ends with it when the sheet closes.
        Loader {
            objectName: "videoSheetContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: sheet.visible
            sourceComponent: VideoPlayerView {
                videoUrl: VideoWebPolicy.addressText(sheet.url)
            }
        }
    }
}

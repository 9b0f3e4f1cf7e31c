import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// A music video for an address text. Until videos play here, every address shows the
// "Video unavailable" view.
Rectangle {
    id: view
    objectName: "videoPlayerView"

    required property string videoUrl

    color: "black"
    implicitWidth: 320
    implicitHeight: 180
    Accessible.role: Accessible.StaticText
    Accessible.name: "Video unavailable"

    ColumnLayout {
        anchors.centerIn: parent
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
    }
}

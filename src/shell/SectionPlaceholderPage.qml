import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// The page of a section or destination whose real page is not part of the app yet: its title,
// and the slug it was opened for, on the shell's background.
Rectangle {
    id: page
    objectName: "sectionPlaceholderPage"

    required property string title
    property string detail: ""

    color: AppPalette.background

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 32
        spacing: 6

        Text {
            objectName: "title"
            text: page.title
            textFormat: Text.PlainText
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
        }

        Text {
            objectName: "detail"
            visible: page.detail.length > 0
            text: page.detail
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: AppPalette.secondaryText
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell

// The frame of the profile's list pages: the page's title over its content, on the app's
// background. The content fills what is below the title.
Rectangle {
    id: frame
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: frame }

    required property string title
    // What a screen reader calls the page's list: the title, also where the page shows none
    // because a header around it names the list already.
    property string listName: title
    default property alias content: body.data

    color: AppPalette.background
    palette.highlight: AppPalette.accent

    Text {
        id: heading
        objectName: "navigationTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        // Clear of the back button of the stack that shows the page.
        anchors.leftMargin: 62
        topPadding: 4
        text: frame.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 22
        font.weight: Font.Bold
        color: "white"
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
    }
}

import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// A playlist's page until playlists open for real: its name and its number of songs. The name is
// the server's text and is shown as it is, never read as a format.
Rectangle {
    id: page
    objectName: "playlistDetailPlaceholder"

    required property string name
    required property int count
    property QtObject navigator: null
    property bool isOnScreen: true
    // The navigation title.
    readonly property string title: name

    color: AppPalette.background

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "music.note.list"
            pixelSize: 34
            color: AppPalette.accent
        }
        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: page.name
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.Bold
            color: "white"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "count"
            Layout.fillWidth: true
            // One text for every count: "1 songs" too.
            text: page.count + " songs"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
    }
}

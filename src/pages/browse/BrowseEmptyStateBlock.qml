import QtQuick
import Tunora.Shell

// A browse page with nothing to show: the symbol, the title and, in the library form, a message.
// The catalogue form has no message.
Item {
    id: block
    objectName: "emptyStateBlock"

    required property string symbol
    required property string title
    property string message: ""
    // The library pages' form: a larger symbol, the message and more height.
    property bool isLibrary: false

    implicitHeight: Math.max(isLibrary ? 300 : 240, content.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: message.length > 0 ? title + " " + message : title

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width
        spacing: 12

        SymbolImage {
            objectName: "emptySymbol"
            anchors.horizontalCenter: parent.horizontalCenter
            name: block.symbol
            pixelSize: block.isLibrary ? 40 : 36
            color: AppPalette.secondaryText
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            text: block.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.weight: Font.Bold
            color: "white"
        }
        Text {
            objectName: "emptyMessage"
            width: parent.width
            visible: block.isLibrary && block.message.length > 0
            text: block.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.secondaryText
        }
    }
}

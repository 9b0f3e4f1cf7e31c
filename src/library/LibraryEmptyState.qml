import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// The standard empty state of the profile's list pages: a symbol, a title and a description.
ColumnLayout {
    id: emptyState

    required property string symbol
    required property string title
    required property string description
    // A state that says a load failed: an alert, announced when it shows.
    property bool isFailure: false

    spacing: 8
    Accessible.role: isFailure ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: title + " " + description

    SymbolImage {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        name: emptyState.symbol
        pixelSize: 40
        color: AppPalette.secondaryText
    }
    Text {
        objectName: "emptyTitle"
        Layout.fillWidth: true
        text: emptyState.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 17
        font.weight: Font.Bold
        color: "white"
    }
    Text {
        objectName: "emptyDescription"
        Layout.fillWidth: true
        text: emptyState.description
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: AppPalette.secondaryText
    }
}

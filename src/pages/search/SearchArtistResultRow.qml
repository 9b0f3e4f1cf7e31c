import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// One artist of the compact page's results: a round portrait, the name and "Artist", and a
// chevron. The page makes it the label of the link that opens the artist.
Item {
    id: row
    objectName: "searchArtistResultRow"

    // An artist: id, name, slug, avatarURL (empty without one).
    required property var artist

    implicitWidth: 360
    implicitHeight: Math.max(62, layout.implicitHeight)
    Accessible.role: Accessible.ListItem
    Accessible.name: artist.name + ", artist"

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 12

        RemoteImage {
            objectName: "portrait"
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            url: row.artist.avatarURL
            cornerRadius: 28
            placeholderSymbol: "person.fill"
            targetPixels: 168
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 3
            Accessible.ignored: true
            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: row.artist.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: "Artist"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
        SymbolImage {
            Layout.leftMargin: 6 - layout.spacing
            name: "chevron.right"
            pixelSize: 11
            weight: Font.DemiBold
            color: Qt.rgba(AppPalette.secondaryText.r, AppPalette.secondaryText.g, AppPalette.secondaryText.b, 0.6)
        }
    }
}

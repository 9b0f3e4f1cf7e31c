import QtQuick
import QtQuick.Layouts
import Tunora.Shell

// One song of the compact page's results: the cover, the title and "Song · <artist>". The page
// makes it the label of the link that opens the song.
Item {
    id: row
    objectName: "searchSongResultRow"

    // A card value of SongCardListModel.
    required property var song
    property LocalArtworkLookup downloads: null
    // The trailing control; the page hands in the song's action menu where it has one.
    property Component trailing: null
    readonly property Item trailingItem: trailingSlot.item

    implicitWidth: 360
    implicitHeight: Math.max(62, layout.implicitHeight)
    Accessible.role: Accessible.ListItem
    Accessible.name: song.title + ", " + subtitle.text

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 12

        Artwork {
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            song: row.song
            downloads: row.downloads
            size: 56
            corner: 9
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 3
            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: row.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
            Text {
                id: subtitle
                objectName: "subtitle"
                Layout.fillWidth: true
                text: "Song \u00b7 " + row.song.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppPalette.secondaryText
            }
        }
        Loader {
            id: trailingSlot
            objectName: "trailing"
            Layout.leftMargin: 6 - layout.spacing
            active: row.trailing !== null
            visible: active
            sourceComponent: row.trailing
        }
    }
}

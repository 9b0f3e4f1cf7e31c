import QtQuick
import Tunora.Shell

// One genre of the compact page's browse grid: its name on an orange tile with two rings cut by
// the tile's edges. The page makes it the label of the button that opens the genre's songs.
Item {
    id: genreCard
    objectName: "genreCard"

    // A genre card: name and identity.
    required property var card

    implicitWidth: 170
    implicitHeight: 132
    height: 132
    Accessible.role: Accessible.Button
    Accessible.name: "Browse " + genreCard.card.name

    // Clipped to the rounded tile: the rings reach past its edges.
    RoundedGradient {
        id: tile
        anchors.fill: parent
        radius: 14
        startColor: AppPalette.orange
        endColor: AppPalette.orangeLight
        clip: true

        Rectangle {
            objectName: "filledCircle"
            width: 104
            height: 104
            radius: 52
            x: (tile.width - width) / 2 + 58
            y: (tile.height - height) / 2 - 46
            color: Qt.rgba(1, 1, 1, 0.12)
        }
        Rectangle {
            objectName: "ringCircle"
            width: 88
            height: 88
            radius: 44
            x: (tile.width - width) / 2 - 70
            y: (tile.height - height) / 2 + 55
            color: "transparent"
            border.width: 14
            border.color: Qt.rgba(1, 1, 1, 0.16)
        }
        Text {
            objectName: "name"
            anchors.fill: parent
            anchors.margins: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: genreCard.card.name
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: Text.Fit
            minimumPixelSize: 15
            font.pixelSize: 20
            font.weight: Font.ExtraBold
            color: "white"
            Accessible.ignored: true
        }
    }
}

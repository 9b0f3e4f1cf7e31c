import QtQuick
import Tunora.Shell
import Tunora.Pages

// A compact home rail of artist cards: portrait and name; a card opens its artist. No screen of
// the desktop app shows it.
Column {
    id: rail
    objectName: "artistRail"

    required property real cardWidth
    required property real cardHeight
    required property real imageCornerRadius
    // Artist values.
    required property var artists
    required property QtObject navigator

    spacing: 12

    SectionHeading {
        width: rail.width
        title: "Artists"
    }

    ListView {
        objectName: "railRow"
        width: rail.width
        height: rail.cardHeight
        leftMargin: 18
        rightMargin: 18
        orientation: ListView.Horizontal
        spacing: 18
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rail.artists
        delegate: PlainButton {
            id: artistCard
            required property var modelData
            focusPolicy: Qt.StrongFocus
            objectName: "artistRailCard"
            width: rail.cardWidth
            height: rail.cardHeight
            clip: true
            text: modelData.name
            Accessible.role: Accessible.Link
            onClicked: rail.navigator.push({ kind: "artist", value: artistCard.modelData.slug })
            contentItem: Column {
                spacing: 8
                Item {
                    width: rail.cardWidth
                    height: rail.cardWidth
                    RemoteImage {
                        anchors.fill: parent
                        url: artistCard.modelData.avatarURL
                        cornerRadius: rail.imageCornerRadius
                        placeholderSymbol: "person.fill"
                        targetPixels: 336
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: rail.imageCornerRadius
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.08)
                    }
                }
                Text {
                    width: rail.cardWidth
                    horizontalAlignment: Text.AlignHCenter
                    text: artistCard.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }
    }
}

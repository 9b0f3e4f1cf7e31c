import QtQuick
import Tunora.Shell
import Tunora.Pages

// A compact home rail of station cards: cover with the song count and a heart for a liked
// station, name, and description or plays; a card opens its station. No screen of the desktop
// app shows it.
Column {
    id: rail
    objectName: "stationRail"

    required property real cardWidth
    required property real cardHeight
    required property real corner
    // Station values.
    required property var stations
    required property QtObject navigator

    spacing: 12

    Text {
        leftPadding: 18
        rightPadding: 18
        text: "Stations"
        textFormat: Text.PlainText
        font.pixelSize: 22
        font.weight: Font.Bold
        color: "white"
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        objectName: "railRow"
        width: rail.width
        height: rail.cardWidth + 60
        leftMargin: 18
        rightMargin: 18
        orientation: ListView.Horizontal
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rail.stations
        delegate: PlainButton {
            id: stationCard
            required property var modelData
            focusPolicy: Qt.StrongFocus
            objectName: "stationRailCard"
            width: rail.cardWidth
            clip: true
            text: modelData.name
            Accessible.role: Accessible.Link
            onClicked: rail.navigator.push({ kind: "station", value: stationCard.modelData.slug })
            contentItem: Column {
                spacing: 7
                Item {
                    width: rail.cardWidth
                    height: rail.cardWidth
                    RoundedGradient {
                        anchors.fill: parent
                        radius: rail.corner
                        startColor: Qt.rgba(255 / 255, 122 / 255, 22 / 255, 1)
                        endColor: Qt.rgba(255 / 255, 49 / 255, 95 / 255, 1)
                    }
                    RemoteImage {
                        anchors.fill: parent
                        visible: stationCard.modelData.coverURL.length > 0
                        url: stationCard.modelData.coverURL
                        cornerRadius: rail.corner
                        placeholderSymbol: "music.note"
                        targetPixels: 462
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: rail.corner
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.08)
                    }
                    Rectangle {
                        objectName: "likedHeart"
                        visible: stationCard.modelData.isLiked
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                        width: 24
                        height: 24
                        radius: 12
                        color: Qt.rgba(0, 0, 0, 0.5)
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "heart.fill"
                            pixelSize: 12
                            color: AppPalette.accent
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        width: countText.implicitWidth + 12
                        height: countText.implicitHeight + 6
                        radius: 8
                        color: Qt.rgba(0, 0, 0, 0.55)
                        Text {
                            id: countText
                            anchors.centerIn: parent
                            text: stationCard.modelData.songsText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                }
                Text {
                    width: rail.cardWidth
                    text: stationCard.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Text {
                    objectName: "secondLine"
                    width: rail.cardWidth
                    text: stationCard.modelData.description.length > 0 ? stationCard.modelData.description
                                                                       : stationCard.modelData.plainPlaysText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }
        }
    }
}

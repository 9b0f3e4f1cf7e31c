import QtQuick
import Tunora.Shell
import Tunora.Pages

// One station of the stations grid: its cover (or the orange-to-pink gradient), the song count and
// custom badge, a play glyph and the name with its counts. A click anywhere opens the station; the
// card plays nothing.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "stationCard"

    // A value of StationsViewModel.stations.
    required property var station

    signal open(string slug)

    text: station.name
    Accessible.role: Accessible.Link
    focusRadius: 20
    implicitHeight: 190
    onClicked: card.open(card.station.slug)

    contentItem: Item {
        RoundedShadow {
            objectName: "stationShadow"
            anchors.fill: parent
            anchors.margins: -spread
            radius: 18
            color: Qt.rgba(0, 0, 0, 0.12)
            blurRadius: 4
            offsetY: 2
            hollow: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppPalette.cardFill
        }
        RemoteImage {
            objectName: "stationCover"
            anchors.fill: parent
            visible: card.station.coverURL.length > 0
            url: card.station.coverURL
            cornerRadius: 18
            placeholderSymbol: "music.note"
            targetPixels: 600
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            visible: card.station.coverURL.length > 0
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
            }
        }
        RoundedGradient {
            objectName: "stationGradient"
            anchors.fill: parent
            radius: 18
            visible: card.station.coverURL.length === 0
            startColor: Qt.rgba(255 / 255, 122 / 255, 22 / 255, 1)
            endColor: Qt.rgba(255 / 255, 49 / 255, 95 / 255, 1)
        }

        Row {
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6
            Rectangle {
                objectName: "customBadge"
                visible: card.station.hasCustomCover
                width: customText.implicitWidth + 12
                height: customText.implicitHeight + 4
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.6)
                Text {
                    id: customText
                    anchors.centerIn: parent
                    text: "Custom"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Rectangle {
                width: songsText.implicitWidth + 12
                height: songsText.implicitHeight + 4
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.5)
                Text {
                    id: songsText
                    objectName: "songsBadge"
                    anchors.centerIn: parent
                    text: card.station.songsText
                    font.pixelSize: 11
                    color: "white"
                }
            }
        }
        SymbolImage {
            objectName: "likedMark"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            visible: card.station.isLiked
            name: "heart.fill"
            pixelSize: 14
            color: AppPalette.accent
        }

        Rectangle {
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(1, 1, 1, 0.9)
            SymbolImage {
                anchors.centerIn: parent
                name: "play.fill"
                pixelSize: 22
                color: "black"
            }
        }

        Column {
            x: 12
            width: parent.width - 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 4
            Text {
                objectName: "stationName"
                width: parent.width
                text: card.station.name
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: "white"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Row {
                spacing: 8
                Repeater {
                    model: [
                        { symbol: "play.fill", count: card.station.playCount },
                        { symbol: "eye.fill", count: card.station.viewCount },
                        { symbol: card.station.isLiked ? "heart.fill" : "heart", count: card.station.likeCount }
                    ]
                    Row {
                        required property var modelData
                        spacing: 3
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.symbol
                            pixelSize: 11
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                        Text {
                            text: modelData.count
                            font.pixelSize: 11
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// One station of the home grid: its cover with the song count, name, description and plays.
// The whole card opens the station; it never starts playback.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "macStationCard"

    // A station value of MacHomeViewModel.stations.
    required property var station

    readonly property bool isHovered: hovered
    readonly property color raisedFill: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)

    signal open(string slug)

    text: station.name
    Accessible.role: Accessible.Link
    focusRadius: 18
    onClicked: card.open(card.station.slug)
    implicitHeight: content.implicitHeight + 24

    background: Rectangle {
        radius: 16
        color: card.raisedFill
        border.width: 1
        border.color: card.isHovered
                      ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.6)
                      : Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.6)
    }

    contentItem: Item {
        implicitHeight: content.implicitHeight

        ColumnLayout {
            id: content
            x: 12
            y: 12
            width: card.width - 24
            spacing: 10

            Item {
                objectName: "stationCover"
                Layout.fillWidth: true
                Layout.preferredHeight: width

                RoundedGradient {
                    anchors.fill: parent
                    visible: card.station.coverURL.length === 0
                    radius: 14
                    startColor: Qt.rgba(255 / 255, 122 / 255, 22 / 255, 1)
                    endColor: Qt.rgba(255 / 255, 49 / 255, 95 / 255, 1)
                }
                RemoteImage {
                    anchors.fill: parent
                    visible: card.station.coverURL.length > 0
                    url: card.station.coverURL
                    cornerRadius: 14
                    placeholderSymbol: "music.note"
                    targetPixels: 400
                }

                Rectangle {
                    objectName: "songsPill"
                    x: 8
                    y: 8
                    width: pillRow.implicitWidth + 16
                    height: pillRow.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.65)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "music.note"
                            pixelSize: 10
                            color: AppPalette.accent
                        }
                        Text {
                            objectName: "songsText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.station.songsText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                }

                // Decoration only: a click on it opens the station like any other.
                Rectangle {
                    objectName: "playBadge"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 10
                    width: 36
                    height: 36
                    radius: 18
                    color: AppPalette.accent
                    opacity: card.isHovered ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "play.fill"
                        pixelSize: 14
                        weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }

            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "stationName"
                    width: parent.width
                    text: card.station.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: card.isHovered ? AppPalette.accent : "white"
                }
                Text {
                    objectName: "stationDescription"
                    width: parent.width
                    visible: card.station.description.length > 0
                    text: card.station.description
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Qt.rgba(AppPalette.border.r, AppPalette.border.g, AppPalette.border.b, 0.5)
            }

            RowLayout {
                Layout.fillWidth: true
                Row {
                    spacing: 4
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play.fill"
                        pixelSize: 8
                        color: AppPalette.accent
                    }
                    Text {
                        objectName: "playsText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.station.playsText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "openText"
                    text: "Open"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: card.isHovered ? AppPalette.accent : AppPalette.secondaryText
                }
            }
        }
    }
}

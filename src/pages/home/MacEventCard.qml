import QtQuick
import Tunora.Shell
import Tunora.Pages

// One upcoming event, 320 by 220: its picture under a dark scrim, the call to action in the top
// corner, and at the foot the date, title, place and up to three artists. The whole card opens
// the event.
PlainButton {
    id: card
    focusPolicy: Qt.StrongFocus
    objectName: "macEventCard"

    // An event value of MacHomeViewModel.events.
    required property var event

    readonly property bool isHovered: hovered

    signal open(string slug)

    width: 320
    height: 220
    text: event.title
    Accessible.role: Accessible.Link
    focusRadius: 22
    onClicked: card.open(card.event.slug)

    contentItem: Item {
        RoundedGradient {
            anchors.fill: parent
            visible: card.event.imageUrl.length === 0
            radius: 20
            startColor: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
            endColor: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
        }
        RemoteImage {
            anchors.fill: parent
            visible: card.event.imageUrl.length > 0
            url: card.event.imageUrl
            cornerRadius: 20
            placeholderSymbol: "music.note"
            targetPixels: 800
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.2) }
                GradientStop { position: 0.8; color: Qt.rgba(0, 0, 0, 0.85) }
            }
        }

        Rectangle {
            objectName: "ctaBadge"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            width: badgeRow.implicitWidth + 20
            height: badgeRow.implicitHeight + 10
            radius: 8
            color: card.event.isSoldOut ? Qt.rgba(1, 0.23, 0.19, 0.8) : Qt.rgba(22 / 255, 21 / 255, 26 / 255, 0.85)
            border.width: card.event.isSoldOut ? 0 : 1
            border.color: AppPalette.border
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !card.event.isSoldOut
                    name: "ticket.fill"
                    pixelSize: 10
                    color: AppPalette.accent
                }
                Text {
                    objectName: "badgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.event.badgeText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: card.event.isSoldOut ? "white" : AppPalette.accent
                }
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            spacing: 4

            Text {
                objectName: "dateLine"
                width: parent.width
                text: card.event.dateLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                font.weight: Font.Bold
                color: AppPalette.accent
            }
            Text {
                objectName: "eventTitle"
                width: parent.width
                text: card.event.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 18
                font.weight: Font.Black
                color: card.isHovered ? AppPalette.accent : "white"
            }
            Row {
                objectName: "placeLine"
                visible: card.event.placeText.length > 0
                width: parent.width
                spacing: 4
                SymbolImage {
                    id: pin
                    anchors.verticalCenter: parent.verticalCenter
                    name: "mappin.and.ellipse"
                    pixelSize: 10
                    color: AppPalette.accent
                }
                Text {
                    objectName: "placeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - pin.width - 4
                    text: card.event.placeText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
            }
            Row {
                objectName: "artistChips"
                visible: card.event.artists.length > 0
                topPadding: 4
                spacing: 6
                Repeater {
                    model: card.event.artists
                    Rectangle {
                        required property var modelData
                        objectName: "artistChip"
                        width: chipRow.implicitWidth + 12
                        height: chipRow.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(0, 0, 0, 0.6)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            RemoteImage {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: modelData.avatarUrl.length > 0
                                width: 14
                                height: 14
                                url: modelData.avatarUrl
                                cornerRadius: 7
                                placeholderSymbol: "music.note"
                                targetPixels: 32
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Bold
                                color: Qt.rgba(1, 1, 1, 0.9)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: card.isHovered ? AppPalette.accent : AppPalette.border
        }
    }
}

import QtQuick
import Tunora.Shell

// A picture card of one event, `cardWidth` wide and 0.85 times as high: the picture under a dark
// scrim, the "Happening" and call-to-action badges at the top, and at the foot the date and time,
// the title, the place and up to three artist chips. Badges and chips are labels: whoever places
// the card decides what activating it does.
Item {
    id: card
    objectName: "eventCard"

    // A value of EventCardListModel's `card` role.
    required property var event
    property real corner: 18
    property real cardWidth: 300

    readonly property color accent: AppPalette.accent

    width: cardWidth
    height: Math.round(cardWidth * 0.85)

    RoundedShadow {
        anchors.fill: parent
        anchors.margins: -spread
        radius: card.corner
        color: Qt.rgba(0, 0, 0, 0.18)
        blurRadius: 8
        offsetY: 4
    }

    RoundedGradient {
        objectName: "pictureGradient"
        anchors.fill: parent
        visible: card.event.imageUrl.toString().length === 0
        radius: card.corner
        startColor: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
        endColor: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
    }
    RemoteImage {
        objectName: "picture"
        anchors.fill: parent
        visible: card.event.imageUrl.toString().length > 0
        url: card.event.imageUrl
        cornerRadius: card.corner
        placeholderSymbol: "music.note"
        targetPixels: 600
    }
    Rectangle {
        objectName: "scrim"
        anchors.fill: parent
        radius: card.corner
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.35) }
            GradientStop { position: 1.0; color: Qt.rgba(20 / 255, 19 / 255, 24 / 255, 0.92) }
        }
        border.width: 1
        border.color: AppPalette.border
    }

    component Badge: Rectangle {
        id: badge
        default property alias content: badgeRow.data
        property color fill
        property color outline
        width: badgeRow.implicitWidth + 16
        height: badgeRow.implicitHeight + 10
        radius: height / 2
        color: fill
        border.width: 1
        border.color: outline
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
        }
    }

    Row {
        objectName: "badgeRow"
        x: 14
        y: 14
        spacing: 6

        Badge {
            objectName: "happeningBadge"
            visible: card.event.isHappening
            fill: Qt.rgba(5 / 255, 46 / 255, 22 / 255, 0.92)
            outline: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 0.5)
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 1)
                border.width: 1
                border.color: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 0.9)
            }
            Text {
                text: "Happening"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: "white"
            }
        }
        Badge {
            objectName: "soldOutBadge"
            visible: card.event.actionBadge === "Sold out"
            fill: Qt.rgba(5 / 255, 46 / 255, 22 / 255, 0.85)
            outline: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 0.3)
            Text {
                text: "Sold out"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: Qt.rgba(134 / 255, 239 / 255, 172 / 255, 1)
            }
        }
        Badge {
            objectName: "buyTicketBadge"
            visible: card.event.actionBadge === "Buy ticket"
            fill: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 0.85)
            outline: AppPalette.border
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "ticket.fill"; pixelSize: 11; color: card.accent }
            Text {
                text: "Buy ticket"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: card.accent
            }
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "arrow.up.right"; pixelSize: 8; color: card.accent }
        }
        Badge {
            objectName: "detailsBadge"
            visible: card.event.actionBadge === "Details"
            fill: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 0.85)
            outline: AppPalette.border
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "ticket.fill"; pixelSize: 11; color: card.accent }
            Text {
                text: "Details"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: card.accent
            }
        }
    }

    Column {
        objectName: "infoColumn"
        x: 14
        width: card.width - 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 4

        Row {
            objectName: "dateRow"
            width: parent.width
            spacing: 6
            ShadowedText {
                objectName: "dateText"
                text: card.event.dateText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: card.accent
                shadowColor: Qt.rgba(0, 0, 0, 0.9)
                shadowOffsetY: 1
            }
            ShadowedText {
                objectName: "timeText"
                visible: card.event.timeText.length > 0
                text: "\u00B7 " + card.event.timeText
                font.pixelSize: 11
                color: "white"
                shadowColor: Qt.rgba(0, 0, 0, 0.9)
                shadowOffsetY: 1
            }
        }
        ShadowedText {
            objectName: "titleText"
            width: parent.width
            text: card.event.title
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 17
            font.weight: Font.Bold
            color: "white"
            shadowColor: Qt.rgba(0, 0, 0, 0.95)
            shadowRadius: 6
            shadowOffsetY: 2
            secondShadowColor: Qt.rgba(0, 0, 0, 0.65)
        }
        Row {
            objectName: "placeRow"
            visible: card.event.placeText.length > 0
            width: parent.width
            spacing: 4
            SymbolImage {
                id: pin
                anchors.verticalCenter: parent.verticalCenter
                name: "mappin.circle.fill"
                pixelSize: 11
                color: card.accent
            }
            ShadowedText {
                objectName: "placeText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - pin.width - 4
                text: card.event.placeText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 11
                color: "white"
                shadowColor: Qt.rgba(0, 0, 0, 0.9)
                shadowRadius: 3
                shadowOffsetY: 1
            }
        }
        Flickable {
            objectName: "artistChips"
            visible: card.event.artists.length > 0
            width: parent.width
            height: chips.implicitHeight
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // The chips are labels: a press on them is the card's.
            interactive: false
            clip: true
            Row {
                id: chips
                spacing: 6
                Repeater {
                    model: card.event.artists
                    Rectangle {
                        id: chip
                        required property var modelData
                        objectName: "artistChip"
                        width: chipRow.implicitWidth + 12
                        height: chipRow.implicitHeight + 6
                        radius: height / 2
                        color: modelData.isGuest ? Qt.rgba(69 / 255, 10 / 255, 10 / 255, 0.5) : Qt.rgba(0, 0, 0, 0.55)
                        border.width: 1
                        border.color: modelData.isGuest ? Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.3)
                                                        : Qt.rgba(1, 1, 1, 0.15)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            RemoteImage {
                                objectName: "avatar"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.modelData.avatarUrl.toString().length > 0
                                width: 14
                                height: 14
                                url: chip.modelData.avatarUrl
                                cornerRadius: 7
                                placeholderSymbol: "music.note"
                                targetPixels: 64
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Bold
                                color: chip.modelData.isGuest ? Qt.rgba(254 / 255, 202 / 255, 202 / 255, 1) : "white"
                            }
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.modelData.isGuest
                                name: "play.circle.fill"
                                pixelSize: 8
                                color: Qt.rgba(1, 59 / 255, 48 / 255, 0.7)
                            }
                        }
                    }
                }
            }
        }
    }
}

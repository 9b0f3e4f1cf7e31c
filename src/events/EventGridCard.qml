import QtQuick
import Tunora.Shell
import Tunora.Pages

// One event of the events page, 240 high across the list: the picture (or a dark diagonal
// gradient) under a scrim, the "Happening" and call-to-action badges at the top left, date, title
// and place at the bottom. The badges are labels; the whole card opens the event.
Item {
    id: card
    objectName: "eventGridCard"

    required property string title
    required property string dateText
    required property string placeText
    required property url imageUrl
    required property bool isHappening
    // "Sold out", "Buy ticket", "Details" or "" for none.
    required property string actionBadge
    property bool hasKeyboardFocus: false
    property real corner: 18

    readonly property color green: Qt.rgba(34 / 255, 197 / 255, 94 / 255, 1)
    readonly property color darkGreen: Qt.rgba(5 / 255, 46 / 255, 22 / 255, 1)
    readonly property color paleGreen: Qt.rgba(134 / 255, 239 / 255, 172 / 255, 1)
    readonly property color darkFill: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 0.85)

    implicitHeight: 240

    RoundedShadow {
        objectName: "cardShadow"
        anchors.fill: parent
        anchors.margins: -spread
        radius: card.corner
        color: Qt.rgba(0, 0, 0, 0.14)
        blurRadius: 8
        offsetY: 4
        hollow: true
    }
    RoundedGradient {
        objectName: "pictureGradient"
        anchors.fill: parent
        visible: card.imageUrl.toString().length === 0
        radius: card.corner
        startColor: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
        endColor: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
    }
    RemoteImage {
        objectName: "picture"
        anchors.fill: parent
        visible: card.imageUrl.toString().length > 0
        url: card.imageUrl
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
            GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1.0; color: Qt.rgba(20 / 255, 19 / 255, 24 / 255, 0.94) }
        }
        border.width: 1
        border.color: AppPalette.border
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: card.corner + 2
        color: "transparent"
        border.width: 2
        border.color: "white"
        visible: card.hasKeyboardFocus
    }

    component Badge: Rectangle {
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

    component CardLine: ShadowedText {
        elide: Text.ElideRight
        maximumLineCount: 1
        shadowColor: Qt.rgba(0, 0, 0, 0.9)
        shadowOffsetY: 1
    }

    Row {
        objectName: "badgeRow"
        x: 12
        y: 12
        spacing: 6

        Badge {
            objectName: "badge:Happening"
            visible: card.isHappening
            fill: Qt.rgba(card.darkGreen.r, card.darkGreen.g, card.darkGreen.b, 0.92)
            outline: Qt.rgba(card.green.r, card.green.g, card.green.b, 0.5)
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: card.green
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
            objectName: "badge:Sold out"
            visible: card.actionBadge === "Sold out"
            fill: Qt.rgba(card.darkGreen.r, card.darkGreen.g, card.darkGreen.b, 0.9)
            outline: Qt.rgba(card.green.r, card.green.g, card.green.b, 0.3)
            Text {
                text: "Sold out"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: card.paleGreen
            }
        }
        Badge {
            objectName: "badge:Buy ticket"
            visible: card.actionBadge === "Buy ticket"
            fill: card.darkFill
            outline: AppPalette.border
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "ticket.fill"; pixelSize: 11; color: AppPalette.accent }
            Text {
                text: "Buy ticket"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: AppPalette.accent
            }
        }
        Badge {
            objectName: "badge:Details"
            visible: card.actionBadge === "Details"
            fill: card.darkFill
            outline: AppPalette.border
            Text {
                text: "Details"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: AppPalette.accent
            }
        }
    }

    Column {
        objectName: "textBlock"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 4
        CardLine {
            objectName: "dateText"
            width: parent.width
            text: card.dateText
            font.pixelSize: 11
            font.weight: Font.Bold
            color: AppPalette.accent
        }
        CardLine {
            objectName: "titleText"
            width: parent.width
            text: card.title
            font.pixelSize: 15
            font.weight: Font.Bold
            color: "white"
            shadowColor: Qt.rgba(0, 0, 0, 0.95)
            shadowRadius: 6
            shadowOffsetY: 2
            secondShadowColor: Qt.rgba(0, 0, 0, 0.6)
        }
        CardLine {
            objectName: "placeText"
            width: parent.width
            visible: card.placeText.length > 0
            text: card.placeText
            font.pixelSize: 11
            color: "white"
        }
    }
}

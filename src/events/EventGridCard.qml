import QtQuick
import Tunora.Shell
import Tunora.Pages

// One event of the events page, 240 high across the list: picture under a scrim, the
// "Happening" and call-to-action badges at the top left, date, title and place at the bottom.
// The badges are labels; the whole card opens the event.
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

    implicitHeight: 240

    RoundedGradient {
        anchors.fill: parent
        visible: card.imageUrl.toString().length === 0
        radius: card.corner
        startColor: Qt.rgba(37 / 255, 35 / 255, 47 / 255, 1)
        endColor: Qt.rgba(22 / 255, 21 / 255, 26 / 255, 1)
    }
    RemoteImage {
        anchors.fill: parent
        visible: card.imageUrl.toString().length > 0
        url: card.imageUrl
        cornerRadius: card.corner
        placeholderSymbol: "music.note"
        targetPixels: 600
    }
    Rectangle {
        anchors.fill: parent
        radius: card.corner
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.05) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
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

    Row {
        objectName: "badgeRow"
        x: 12
        y: 12
        spacing: 6
        Repeater {
            model: [card.isHappening ? "Happening" : "", card.actionBadge].filter(text => text.length > 0)
            Rectangle {
                required property string modelData
                objectName: "badge:" + modelData
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 10
                radius: height / 2
                color: modelData === "Buy ticket" ? AppPalette.accent : Qt.rgba(0, 0, 0, 0.55)
                border.width: 1
                border.color: modelData === "Happening" ? Qt.rgba(34 / 255, 197 / 255, 94 / 255, 0.5)
                                                        : Qt.rgba(1, 1, 1, 0.2)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: parent.modelData === "Buy ticket" ? Qt.rgba(15 / 255, 23 / 255, 42 / 255, 1)
                         : parent.modelData === "Happening" ? Qt.rgba(134 / 255, 239 / 255, 172 / 255, 1)
                         : parent.modelData === "Details" ? AppPalette.accent : "white"
                }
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
        Text {
            objectName: "dateText"
            width: parent.width
            text: card.dateText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.Bold
            color: AppPalette.accent
        }
        Text {
            objectName: "titleText"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.Bold
            color: "white"
        }
        Row {
            spacing: 4
            visible: card.placeText.length > 0
            width: parent.width
            SymbolImage { name: "mappin.circle.fill"; pixelSize: 11; color: AppPalette.accent }
            Text {
                objectName: "placeText"
                width: parent.width - 20
                text: card.placeText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: "white"
            }
        }
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Pages

// An artist of the Artists directory: the round portrait with its ring, and the name. Under the
// pointer the ring brightens, the name takes the accent, a tint shows and the card grows a little,
// all on one spring. It has no action of its own: the page makes it a link.
Item {
    id: card
    objectName: "macArtistGridCard"

    // An artist value: name, avatarURL.
    required property var artist
    readonly property bool isHovered: hover.hovered

    // 0 at rest, 1 under the pointer.
    property real lift: isHovered ? 1 : 0
    Behavior on lift {
        SpringAnimation {
            spring: SpringMotion.spring(0.25, 0.75)
            damping: SpringMotion.damping(0.25, 0.75)
            epsilon: 0.001
        }
    }

    implicitWidth: 144
    implicitHeight: content.implicitHeight + 24
    scale: 1 + 0.04 * lift

    HoverHandler { id: hover }

    Rectangle {
        objectName: "hoverTint"
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.05 * card.lift)
    }

    Column {
        id: content
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12

        Item {
            objectName: "avatar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120

            RoundedShadow {
                anchors.fill: parent
                radius: 60
                color: Qt.rgba(0, 0, 0, 0.3)
                blurRadius: 8
                offsetY: 4
            }
            RemoteImage {
                anchors.fill: parent
                url: card.artist.avatarURL
                cornerRadius: 60
                placeholderSymbol: "music.note"
                targetPixels: 240
            }
            Rectangle {
                objectName: "ring"
                anchors.fill: parent
                radius: 60
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.2 + 0.6 * card.lift)
            }
        }
        Text {
            objectName: "name"
            width: parent.width
            text: card.artist.name
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Qt.rgba(1 + (AppPalette.accent.r - 1) * card.lift, 1 + (AppPalette.accent.g - 1) * card.lift,
                           1 + (AppPalette.accent.b - 1) * card.lift, 1)
        }
    }
}

import QtQuick
import Tunora.Shell
import Tunora.Pages

// A song of the Releases grid: the square cover with a play circle that fades in under the
// pointer, and the title and artist below. Only the play circle acts.
Item {
    id: card
    objectName: "macSongCard"

    // A song card value: title, hasArtist, artistName, coverURL.
    required property var song
    readonly property bool isHovered: hover.hovered

    signal play()

    implicitHeight: stack.implicitHeight + 16
    Accessible.role: Accessible.Grouping
    Accessible.name: song.title

    HoverHandler { id: hover }

    Rectangle {
        objectName: "hoverTint"
        anchors.fill: parent
        radius: 18
        color: card.isHovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    Column {
        id: stack
        x: 8
        y: 8
        width: card.width - 16
        spacing: 10

        Item {
            objectName: "cover"
            width: parent.width
            height: width

            RemoteImage {
                anchors.fill: parent
                url: card.song.coverURL
                cornerRadius: 14
                placeholderSymbol: "music.note"
                targetPixels: 300
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }

            PlainButton {
                id: playButton
                focusPolicy: Qt.StrongFocus
                objectName: "playButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                width: 38
                height: 38
                text: "Play " + card.song.title
                focusRadius: 21
                // Shown under the pointer, and to the keyboard while focused.
                opacity: card.isHovered || activeFocus ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
                }
                onClicked: card.play()

                contentItem: Item {
                    RoundedShadow {
                        anchors.fill: parent
                        radius: 19
                        color: Qt.rgba(0, 0, 0, 0.4)
                        blurRadius: 6
                        offsetY: 3
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 19
                        color: AppPalette.accent
                    }
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "play.fill"
                        pixelSize: 15
                        weight: Font.Bold
                        color: AppPalette.background
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 2
            Text {
                objectName: "title"
                width: parent.width
                text: card.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Bold
                color: "white"
            }
            Text {
                objectName: "artistName"
                width: parent.width
                text: card.song.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
    }
}

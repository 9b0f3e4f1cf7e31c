import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// A numbered song of the History list; the whole row plays it.
PlainButton {
    id: row
    focusPolicy: Qt.StrongFocus
    objectName: "macHistorySongRow"

    // A song card value: title, hasArtist, artistName, coverURL.
    required property var song
    required property int rank
    readonly property bool isHovered: hovered

    signal play()

    text: song.title
    focusRadius: 12
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    onClicked: row.play()

    background: Rectangle {
        objectName: "hoverTint"
        radius: 10
        color: row.isHovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 16

        Text {
            objectName: "rank"
            Layout.preferredWidth: 24
            text: String(row.rank)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            font.pixelSize: 13
            font.weight: Font.Bold
            color: AppPalette.secondaryText
        }
        RemoteImage {
            objectName: "cover"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            url: row.song.coverURL
            cornerRadius: 6
            placeholderSymbol: "music.note"
            targetPixels: 80
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "title"
                Layout.fillWidth: true
                text: row.song.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Bold
                color: row.isHovered ? AppPalette.accent : "white"
            }
            Text {
                objectName: "artistName"
                Layout.fillWidth: true
                text: row.song.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
        SymbolImage {
            objectName: "playSymbol"
            name: "play.circle.fill"
            pixelSize: 22
            color: AppPalette.accent
            opacity: row.isHovered ? 1 : 0
        }
    }
}

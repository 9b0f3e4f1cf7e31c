import QtQuick
import QtQuick.Layouts
import Tunora.Shell
import Tunora.Pages

// One song of a home chart column: in the first column its rank and trend, then the cover, the
// title and artist, and the length. A click on the row plays the song; the cover and the title
// open it. The current song's row keeps an accent tint.
PlainButton {
    id: row
    focusPolicy: Qt.StrongFocus
    objectName: "macTriColumnSongRow"

    // A chart row value of MacHomeViewModel: a song card value with rank, trendUp, trendDelta and
    // durationText; rank 0 shows no rank block.
    required property var song
    required property QtObject navigator
    property string currentSongID: ""
    property bool isPlaying: false
    property LocalArtworkLookup downloads: null

    readonly property bool isHovered: hovered
    readonly property bool isCurrent: currentSongID.length > 0 && currentSongID === song.id
    readonly property color trendColor: song.trendUp ? AppPalette.accent : Qt.rgba(1, 0.23, 0.19, 0.8)

    signal play()

    text: "Play " + song.title
    focusRadius: 12
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    onClicked: row.play()

    background: Rectangle {
        objectName: "rowBackground"
        radius: 10
        color: row.isCurrent ? Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.12)
                             : row.isHovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.width: row.isCurrent ? 1 : 0
        border.color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.3)
    }

    contentItem: RowLayout {
        spacing: 10

        Row {
            objectName: "rankBlock"
            visible: row.song.rank > 0
            spacing: 4
            Text {
                objectName: "rank"
                width: 14
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.song.rank
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: "white"
            }
            Column {
                objectName: "trend"
                width: 16
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage {
                    objectName: "trendSymbol"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: row.song.trendUp ? "chevron.up" : "chevron.down"
                    pixelSize: 9
                    weight: Font.Bold
                    color: row.trendColor
                }
                Text {
                    objectName: "trendDelta"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: row.song.trendDelta
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                    color: row.trendColor
                }
            }
        }

        Item {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44

            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "coverLink"
                anchors.fill: parent
                focusRadius: 10
                text: row.song.title
                Accessible.role: Accessible.Link
                onClicked: row.navigator.push({ kind: "song", value: row.song.slug })
                contentItem: Artwork {
                    song: row.song
                    downloads: row.downloads
                    size: 44
                    corner: 8
                }
            }
            PlainButton {
                objectName: "coverPlayButton"
                anchors.fill: parent
                visible: row.isHovered || row.isCurrent
                focusPolicy: Qt.NoFocus
                text: "Play " + row.song.title
                onClicked: row.play()
                contentItem: Rectangle {
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.45)
                    SymbolImage {
                        objectName: "coverPlaySymbol"
                        anchors.centerIn: parent
                        name: row.isCurrent && row.isPlaying ? "pause.fill" : "play.fill"
                        pixelSize: 12
                        weight: Font.Bold
                        color: AppPalette.accent
                    }
                }
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 2
            PlainButton {
                focusPolicy: Qt.StrongFocus
                objectName: "titleLink"
                width: Math.min(implicitWidth, parent.width)
                text: row.song.title
                Accessible.role: Accessible.Link
                onClicked: row.navigator.push({ kind: "song", value: row.song.slug })
                contentItem: Text {
                    objectName: "title"
                    text: row.song.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: row.isHovered ? AppPalette.accent : "white"
                }
            }
            Text {
                objectName: "artistName"
                width: parent.width
                text: row.song.artistName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }

        Text {
            objectName: "duration"
            text: row.song.durationText
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: AppPalette.secondaryText
        }
    }
}

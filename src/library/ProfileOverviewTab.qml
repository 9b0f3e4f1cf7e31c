import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The profile's overview: the five collection tiles and the first liked and saved songs, each
// opening its list screen or song page.
ColumnLayout {
    id: overview

    required property ProfileViewModel model

    signal open(string kind, string title, string slug)

    spacing: 18

    Text {
        text: "Your music".toUpperCase()
        font.pixelSize: 12
        font.weight: Font.Bold
        color: AppPalette.accent
    }
    Text {
        Layout.topMargin: -12
        text: "Library at a glance"
        font.pixelSize: 20
        font.weight: Font.Bold
        color: "white"
    }

    GridLayout {
        objectName: "collectionGrid"
        Layout.fillWidth: true
        columns: 2
        rowSpacing: 12
        columnSpacing: 8

        Repeater {
            model: [
                { kind: "likes", symbol: "heart.fill", title: "Liked songs", subtitle: "Songs you love" },
                { kind: "saves", symbol: "bookmark.fill", title: "Saved songs", subtitle: "Music kept for later" },
                { kind: "playlists", symbol: "music.note.list", title: "Playlists", subtitle: "Your collections" },
                { kind: "following", symbol: "person.2.fill", title: "Following", subtitle: "Artists you follow" },
                { kind: "history", symbol: "clock.fill", title: "History", subtitle: "Recently played" }
            ]
            delegate: PlainButton {
                id: tile
                required property var modelData
                // The first three show their counts once the summary is in; the others a chevron.
                readonly property bool hasCount: overview.model.hasSummary && index < 3
                required property int index
                readonly property real count: modelData.kind === "likes" ? overview.model.likesCount
                                              : modelData.kind === "saves" ? overview.model.savesCount
                                              : overview.model.playlistsCount
                objectName: "collectionTile:" + modelData.kind
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accessibleName: modelData.title
                focusRadius: 16
                onClicked: overview.open(modelData.kind, modelData.title, "")
                contentItem: Rectangle {
                    implicitHeight: tileColumn.implicitHeight + 28
                    radius: 16
                    color: AppPalette.cardFill
                    border.color: AppPalette.border
                    ColumnLayout {
                        id: tileColumn
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            Rectangle {
                                implicitWidth: 36
                                implicitHeight: 36
                                radius: 10
                                color: AppPalette.background
                                border.color: AppPalette.border
                                SymbolImage { anchors.centerIn: parent; name: tile.modelData.symbol; pixelSize: 16; color: AppPalette.accent }
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "count"
                                visible: tile.hasCount
                                text: String(tile.count)
                                font.pixelSize: 20
                                font.weight: Font.Bold
                                color: "white"
                            }
                            SymbolImage {
                                visible: !tile.hasCount
                                name: "chevron.right"
                                pixelSize: 12
                                color: AppPalette.secondaryText
                            }
                        }
                        ColumnLayout {
                            spacing: 2
                            Text { text: tile.modelData.title; font.pixelSize: 15; font.weight: Font.Bold; color: "white" }
                            Text { text: tile.modelData.subtitle; font.pixelSize: 11; color: AppPalette.secondaryText }
                        }
                    }
                }
            }
        }
    }

    Repeater {
        model: [
            { kind: "likes", title: "Recently liked", list: "Liked songs", empty: "No liked songs yet." },
            { kind: "saves", title: "Recently saved", list: "Saved songs", empty: "No saved songs yet." }
        ]
        delegate: ColumnLayout {
            id: section
            required property var modelData
            readonly property var songs: modelData.kind === "likes" ? overview.model.recentlyLiked : overview.model.recentlySaved
            objectName: modelData.kind === "likes" ? "recentlyLiked" : "recentlySaved"
            visible: modelData.kind === "likes" ? overview.model.showsRecentlyLiked : overview.model.showsRecentlySaved
            Layout.fillWidth: true
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                Text { text: section.modelData.title; font.pixelSize: 17; font.weight: Font.Bold; color: "white" }
                Item { Layout.fillWidth: true }
                PlainButton {
                    objectName: "viewAll"
                    visible: section.songs.length > 0
                    accessibleName: "View all " + section.modelData.list
                    onClicked: overview.open(section.modelData.kind, section.modelData.list, "")
                    contentItem: Text { text: "View all"; font.pixelSize: 12; font.weight: Font.Bold; color: AppPalette.accent }
                }
            }

            Rectangle {
                objectName: "emptyText"
                visible: section.songs.length === 0
                Layout.fillWidth: true
                implicitHeight: emptyLabel.implicitHeight + 16
                radius: 12
                color: AppPalette.cardFill
                border.color: AppPalette.border
                Text {
                    id: emptyLabel
                    anchors.centerIn: parent
                    text: section.modelData.empty
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
            }

            Repeater {
                model: section.songs
                delegate: PlainButton {
                    id: row
                    required property var modelData
                    objectName: "songRow:" + modelData.id
                    Layout.fillWidth: true
                    accessibleName: modelData.title + ", " + modelData.artistName
                    focusRadius: 12
                    onClicked: overview.open("song", modelData.title, modelData.slug)
                    contentItem: Rectangle {
                        implicitHeight: 64
                        radius: 12
                        color: AppPalette.cardFill
                        border.color: AppPalette.border
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 10
                            RemoteImage {
                                Layout.preferredWidth: 48
                                Layout.preferredHeight: 48
                                url: row.modelData.coverUrl
                                cornerRadius: 8
                                placeholderSymbol: "music.note"
                                targetPixels: 96
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                    color: "white"
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.artistName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 12
                                    color: AppPalette.secondaryText
                                }
                            }
                            SymbolImage { name: "chevron.right"; pixelSize: 12; color: AppPalette.secondaryText }
                        }
                    }
                }
            }
        }
    }
}

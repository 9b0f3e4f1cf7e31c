import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tunora.Library
import Tunora.Shell

// The profile's header card: picture (or the initial on the accent tile), name, e-mail, and the
// three counts, each opening its list screen.
Rectangle {
    id: header

    required property ProfileViewModel model
    required property color ink

    signal open(string kind, string title)

    implicitHeight: front.implicitHeight + 36
    radius: 20
    color: AppPalette.cardFill
    border.color: AppPalette.border
    clip: true

    // The glow behind the top trailing corner.
    Rectangle {
        width: 120
        height: 120
        radius: 60
        x: header.width - width + 30
        y: -30
        color: AppPalette.accent
        opacity: 0.12
    }

    ColumnLayout {
        id: front
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Item {
                objectName: "avatar"
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                RemoteImage {
                    objectName: "avatarImage"
                    anchors.fill: parent
                    visible: header.model.avatarAddress.length > 0
                    url: header.model.avatarAddress
                    cornerRadius: 14
                    placeholderSymbol: "music.note"
                    targetPixels: 200
                }
                Rectangle {
                    anchors.fill: parent
                    visible: header.model.avatarAddress.length === 0
                    radius: 14
                    color: AppPalette.accent
                    Text {
                        objectName: "avatarInitial"
                        anchors.centerIn: parent
                        text: header.model.avatarInitial
                        textFormat: Text.PlainText
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: header.ink
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "displayName"
                    Layout.fillWidth: true
                    text: header.model.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: "white"
                }
                Text {
                    objectName: "displayEmail"
                    Layout.fillWidth: true
                    text: header.model.displayEmail
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
                Text {
                    text: "Tunora listener"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: AppPalette.accent
                }
            }
        }

        RowLayout {
            objectName: "counts"
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: [
                    { kind: "likes", label: "Likes", title: "Liked songs" },
                    { kind: "saves", label: "Saves", title: "Saved songs" },
                    { kind: "playlists", label: "Playlists", title: "Playlists" }
                ]
                delegate: PlainButton {
                    id: tile
                    required property var modelData
                    readonly property real count: modelData.kind === "likes" ? header.model.likesCount
                                                  : modelData.kind === "saves" ? header.model.savesCount
                                                  : header.model.playlistsCount
                    objectName: "countTile:" + modelData.kind
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    accessibleName: modelData.label + ": " + count
                    focusRadius: 14
                    onClicked: header.open(modelData.kind, modelData.title)
                    contentItem: Rectangle {
                        implicitHeight: tileColumn.implicitHeight + 24
                        radius: 14
                        color: AppPalette.background
                        border.color: AppPalette.border
                        ColumnLayout {
                            id: tileColumn
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                objectName: "count"
                                Layout.alignment: Qt.AlignHCenter
                                text: String(tile.count)
                                font.pixelSize: 20
                                font.weight: Font.Bold
                                color: "white"
                            }
                            Text {
                                Layout.alignment: Qt.AlignHCenter
                                text: tile.modelData.label.toUpperCase()
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                color: AppPalette.secondaryText
                            }
                        }
                    }
                }
            }
        }
    }
}

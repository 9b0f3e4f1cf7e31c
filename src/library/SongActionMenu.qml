import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Library

// The small circular ellipsis button beside a song: a click, Space or Return opens the song's
// action menu under it. The whole 40-point square, and so the disc, takes the pointer, also where
// the disc is clear.
PlainButton {
    id: button
    objectName: "songActionMenu"

    required property var song
    property var recommendationID: undefined
    property color foregroundStyle: "white"
    property bool circularBackground: true
    property var goToArtistAction: null
    property QtObject navigator: null
    required property QtObject player
    property QtObject library: LibraryController

    readonly property alias menu: items

    implicitWidth: 40
    implicitHeight: 40
    focusRadius: 20
    accessibleName: "More actions for " + items.model.title
    Accessible.role: Accessible.ButtonMenu

    background: Rectangle {
        radius: width / 2
        color: button.circularBackground ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            name: "ellipsis"
            pixelSize: 17
            weight: Font.DemiBold
            color: button.foregroundStyle
        }
    }

    onClicked: items.popup(button, 0, button.height)

    SongActionItems {
        id: items
        song: button.song
        recommendationID: button.recommendationID
        goToArtistAction: button.goToArtistAction
        navigator: button.navigator
        player: button.player
        library: button.library
    }
}

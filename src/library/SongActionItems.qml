import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Library

// The actions on one song, as a menu: play now, play next, add to queue, like, save, the song's
// artist and "Share". Song rows open it from their ellipsis button (SongActionMenu); a row may
// also show it on its own as a context menu.
Menu {
    id: menu
    objectName: "songActionItems"

    // The song, a tunora::Song, and the recommendation it came from (a text, or undefined).
    required property var song
    property var recommendationID: undefined
    // What "Go to Artist" does, a function; without one it pushes the artist page on `navigator`.
    property var goToArtistAction: null
    // The enclosing stack's navigator.
    property QtObject navigator: null
    required property QtObject player
    property QtObject library: LibraryController

    // Closing gives the focus back to the row or button that opened the menu.
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: menu }

    readonly property SongActionItemsModel model: SongActionItemsModel {
        song: menu.song
        recommendationID: menu.recommendationID
        player: menu.player
        library: menu.library
    }

    function goToArtist() {
        if (goToArtistAction)
            goToArtistAction()
        else if (navigator)
            navigator.push({ kind: "artist", value: model.artistSlug })
    }

    function indexOfRow(row) {
        for (let i = 0; i < count; ++i) {
            if (itemAt(i) === row || (itemAt(i) && itemAt(i).subMenu === row))
                return i
        }
        return -1
    }

    delegate: SongActionRow {}

    SongActionRow {
        objectName: "playNow"
        text: menu.model.playNowLabel().title
        symbol: menu.model.playNowLabel().symbol
        onTriggered: menu.model.playNow()
    }
    SongActionRow {
        objectName: "playNext"
        text: menu.model.playNextLabel().title
        symbol: menu.model.playNextLabel().symbol
        onTriggered: menu.model.playNext()
    }
    SongActionRow {
        objectName: "addToQueue"
        text: menu.model.addToQueueLabel().title
        symbol: menu.model.addToQueueLabel().symbol
        onTriggered: menu.model.addToQueue()
    }
    MenuSeparator {}
    SongActionRow {
        id: likeRow
        objectName: "like"
        text: menu.model.likeLabel.title
        symbol: menu.model.likeLabel.symbol
        Accessible.description: menu.model.likeLabel.description ?? ""
        onTriggered: menu.model.toggleLike()
    }
    SongActionRow {
        id: saveRow
        objectName: "save"
        text: menu.model.saveLabel.title
        symbol: menu.model.saveLabel.symbol
        Accessible.description: menu.model.saveLabel.description ?? ""
        onTriggered: menu.model.toggleSave()
    }

    // The artist and share rows come and go with the song.
    Instantiator {
        model: menu.model.hasArtistRow ? 1 : 0
        delegate: SongActionRow {
            objectName: "goToArtist"
            text: "Go to Artist"
            symbol: "person.crop.circle"
            onTriggered: menu.goToArtist()
        }
        onObjectAdded: (index, row) => menu.insertItem(menu.indexOfRow(saveRow) + 1, row)
        onObjectRemoved: (index, row) => menu.takeItem(menu.indexOfRow(row))
    }
    Instantiator {
        model: menu.model.hasShareRow ? 1 : 0
        delegate: Menu {
            objectName: "share"
            title: "Share"
            readonly property string symbol: "square.and.arrow.up"
            delegate: SongActionRow {}

            SongActionRow {
                objectName: "copyLink"
                text: "Copy Link"
                symbol: "link"
                onTriggered: menu.model.copyLink()
            }
            SongActionRow {
                objectName: "openInBrowser"
                text: "Open in Browser"
                symbol: "globe"
                onTriggered: menu.model.openInBrowser()
            }
        }
        onObjectAdded: (index, share) => menu.addMenu(share)
        onObjectRemoved: (index, share) => menu.takeMenu(menu.indexOfRow(share))
    }
}

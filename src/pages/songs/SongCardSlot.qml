import QtQuick
import Tunora.Shell
import Tunora.Pages

// A cell of the song grid: it shows a card borrowed from `pool`, which takes the card back when
// the cell goes. Values are handed on as they change rather than bound, so that a card never
// reads the cell it has left.
Item {
    id: slot

    required property SongCardPool pool
    // As MacCatalogSongCard's.
    required property var song
    property bool isPlayingSong: false
    // The keyboard grid's cell.
    property bool isKeyboardCard: false
    property QtObject navigator: null
    property LocalArtworkLookup downloads: null
    property real cardWidth: width
    property real cardHeight: height

    // The card's play button.
    signal play()

    property Item card: null

    Accessible.role: Accessible.ListItem
    Accessible.name: card ? card.spokenName : ""

    // A sort hands each cell its row's value again, also where the row keeps its song: only
    // another song is worth showing anew.
    function shows(value) {
        const shown = card.song
        if (shown === value)
            return true
        if (!shown || !value)
            return false
        for (const name in value) {
            if (shown[name] !== value[name])
                return false
        }
        return true
    }

    onSongChanged: if (card && !shows(song)) pool.handOnSong(slot)
    onIsPlayingSongChanged: if (card) card.isPlayingSong = isPlayingSong
    onIsKeyboardCardChanged: if (card) card.isKeyboardCard = isKeyboardCard
    onNavigatorChanged: if (card) card.navigator = navigator
    onDownloadsChanged: if (card) card.downloads = downloads
    onCardWidthChanged: if (card) card.width = cardWidth
    onCardHeightChanged: if (card) card.height = cardHeight

    Component.onCompleted: card = pool.lend(slot)
}

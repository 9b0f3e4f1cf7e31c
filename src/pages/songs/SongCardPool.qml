import QtQuick
import Tunora.Pages

// The song cards of a grid, lent to its cells (SongCardSlot) and taken back when a cell goes. The
// grid makes a cell for every song scrolled into reach and drops those scrolled out of it; making
// a card costs many times what showing another song in one does, so the cards outlive the cells.
// Holds the cards it made; those lent out belong to it as well, and go with it.
Item {
    id: pool

    // Cards no cell shows.
    property var spare: []

    visible: false

    // A card for `slot`, showing its values and placed in it.
    function lend(slot) {
        const values = {
            song: slot.song,
            isPlayingSong: slot.isPlayingSong,
            navigator: slot.navigator,
            downloads: slot.downloads,
            width: slot.cardWidth,
            height: slot.cardHeight
        }
        let card = spare.pop()
        if (card) {
            for (const name in values)
                card[name] = values[name]
        } else {
            card = cardComponent.createObject(pool, values)
            // The cell's end takes the card out of it: the card is free again.
            card.parentChanged.connect(() => {
                if (card.parent === null && pool)
                    pool.spare.push(card)
            })
            card.play.connect(() => {
                if (card.parent && card.parent.play)
                    card.parent.play()
            })
        }
        card.parent = slot
        return card
    }

    Component {
        id: cardComponent
        MacCatalogSongCard {}
    }
}

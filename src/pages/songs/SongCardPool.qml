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
    // The card whose cover the pointer is on, if any.
    property Item hoveredCard: null
    // How many cards to have in all. Those a grid's scroll will need are made ahead, one per turn
    // of the event loop once the first card is lent, instead of in the frames that start a scroll.
    property int wanted: 0
    property int made: 0
    // What a card made ahead shows until it is lent: the values last lent.
    property var lastValues: null
    // The grid's view. A cell's new song reaches its card at once in view, and after the next
    // frame out of it (in the rows the grid keeps made ahead): a sort or a filter shows the rows
    // in view first.
    property Item view: null
    property var lateSlots: []
    property bool hasLateSlots: false

    visible: false

    function makeCard(values) {
        const card = cardComponent.createObject(pool, Object.assign({ tracksPointer: false, takesTabFocus: false }, values))
        // The cell's end takes the card out of it: the card is free again.
        card.parentChanged.connect(() => {
            if (card.parent === null && pool) {
                card.isKeyboardCard = false
                pool.spare.push(card)
            }
        })
        card.play.connect(() => {
            if (card.parent && card.parent.play)
                card.parent.play()
        })
        ++made
        return card
    }

    // A card for `slot`, showing its values and placed in it.
    function lend(slot) {
        const values = {
            song: slot.song,
            isPlayingSong: slot.isPlayingSong,
            isKeyboardCard: slot.isKeyboardCard,
            navigator: slot.navigator,
            downloads: slot.downloads,
            width: slot.cardWidth,
            height: slot.cardHeight
        }
        lastValues = values
        if (made < wanted)
            Qt.callLater(makeAhead)
        let card = spare.pop()
        if (card) {
            for (const name in values)
                card[name] = values[name]
        } else {
            card = makeCard(values)
        }
        card.parent = slot
        return card
    }

    function makeAhead() {
        if (made >= wanted || !lastValues)
            return
        spare.push(makeCard(Object.assign({}, lastValues, { isKeyboardCard: false })))
        Qt.callLater(makeAhead)
    }

    function handOnSong(slot) {
        if (view && !isInView(slot)) {
            lateSlots.push(slot)
            if (!hasLateSlots) {
                hasLateSlots = true
                // A frame to follow, also when nothing in view changed.
                if (view.Window.window)
                    view.Window.window.update()
            }
            return
        }
        slot.card.song = slot.song
    }

    function isInView(slot) {
        const top = slot.mapToItem(view, 0, 0).y
        return top + slot.height > 0 && top < view.height
    }

    function handOnLateSongs() {
        const slots = lateSlots
        lateSlots = []
        hasLateSlots = false
        // A cell the grid dropped meanwhile has given its card back, maybe to another cell.
        for (const slot of slots) {
            if (slot && slot.card && slot.card.parent === slot)
                slot.card.song = slot.song
        }
    }

    Connections {
        target: pool.view ? pool.view.Window.window : null
        enabled: pool.hasLateSlots
        function onFrameSwapped() { pool.handOnLateSongs() }
    }

    // The pointer is at `point` of `item`, over `slot` (or over none, or away).
    function pointerMoved(slot, item, point) {
        const card = slot && slot.card && slot.card.coverContains(item, point) ? slot.card : null
        if (card === hoveredCard)
            return
        if (hoveredCard)
            hoveredCard.isPointerOnCover = false
        hoveredCard = card
        if (card)
            card.isPointerOnCover = true
    }

    Component {
        id: cardComponent
        MacCatalogSongCard {}
    }
}

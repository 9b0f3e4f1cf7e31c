import QtQuick
import Tunora.Pages

// The History section: the songs played on this machine, the last one first and numbered; a click
// on a row plays that song alone.
BrowsePageFrame {
    id: page
    objectName: "macHistoryView"

    property QtObject navigator: null
    property bool isOnScreen: false
    // The app's playback controller.
    property QtObject player: null

    readonly property MacHistoryViewModel model: MacHistoryViewModel {
        player: page.player
    }

    navigationTitle: "History"
    eyebrow: "LISTENING ACTIVITY"
    title: "History"
    subtitle: "Songs and tracks you've recently played on Tunora."

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.model.count === 0
        isLibrary: true
        symbol: "clock.arrow.circlepath"
        title: "No listening history yet"
        message: "Play any song to start building your history."
    }

    Column {
        objectName: "historyList"
        width: page.columnWidth
        visible: page.model.count > 0
        spacing: 8
        Repeater {
            // Rows follow the list by moves, so a row keeps its state while its song stays.
            model: page.model
            MacHistorySongRow {
                required property string songID
                width: page.columnWidth
                onPlay: page.model.playSong(songID)
            }
        }
    }
}

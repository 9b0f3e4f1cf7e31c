import QtQuick
import Tunora.Pages

// The Playlists section: a notice for every user, signed in or not, until playlists come.
BrowsePageFrame {
    id: page
    objectName: "macPlaylistsView"

    property QtObject navigator: null

    navigationTitle: "Playlists"
    eyebrow: "CURATED COLLECTIONS"
    title: "Playlists"
    subtitle: "Explore public mixes or organize your own musical journeys."

    BrowseEmptyStateBlock {
        width: page.columnWidth
        isLibrary: true
        symbol: "music.note.list"
        title: "Playlists"
        message: "Create and customize your custom playlists on Tunora."
    }
}

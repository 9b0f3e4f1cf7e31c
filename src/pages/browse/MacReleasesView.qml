import QtQuick
import Tunora.Shell
import Tunora.Pages

// The Releases section: the home catalogue's newest songs as cards whose play circle plays the
// song alone. Eight still tiles while no catalogue is held, the failure with Try Again when its
// first load failed, and a notice when the catalogue has no new releases.
BrowsePageFrame {
    id: page
    objectName: "macReleasesView"

    property QtObject navigator: null
    property bool isOnScreen: false
    // The app's catalogue store and playback controller.
    property QtObject library: null
    property QtObject player: null

    readonly property BrowseCatalogModel model: BrowseCatalogModel {
        library: page.library
        isOnScreen: page.isOnScreen
        player: page.player
    }

    navigationTitle: "Releases"
    eyebrow: "FRESH FROM THE CATALOG"
    title: "New Releases"
    subtitle: "Explore the latest singles, albums, and drops in Rwandan music."

    BrowseCardGrid {
        id: placeholderGrid
        objectName: "placeholderGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.releasesState === BrowseCatalogModel.Placeholder
        visible: shown
        minimum: 180
        maximum: 220
        spacing: 20
        model: shown ? 8 : 0
        delegate: BrowsePlaceholderTile {
            width: placeholderGrid.cellWidth
            height: 230
            radius: 14
        }
    }

    HomeSectionFailure {
        width: page.columnWidth
        failed: page.model.releasesState === BrowseCatalogModel.Failed
        message: page.model.message
        onRetry: page.model.retry()
    }

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.model.releasesState === BrowseCatalogModel.Empty
        symbol: "music.quarternote.3"
        title: "No releases available"
    }

    BrowseCardGrid {
        id: songGrid
        objectName: "songGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.releasesState === BrowseCatalogModel.Content
        visible: shown
        minimum: 180
        maximum: 220
        spacing: 20
        model: shown ? page.model.releases : []
        delegate: MacSongCard {
            required property var modelData
            width: songGrid.cellWidth
            song: modelData
            onPlay: page.model.playSong(modelData.id)
        }
    }
}

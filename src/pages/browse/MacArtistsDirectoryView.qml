import QtQuick
import Tunora.Shell
import Tunora.Pages

// The Artists section: the home catalogue's featured artists as round cards, each opening its
// artist on this section's stack. Ten still circles while no catalogue is held, the failure with
// Try Again when its first load failed, and a notice when there are no featured artists.
BrowsePageFrame {
    id: page
    objectName: "macArtistsDirectoryView"

    property QtObject navigator: null
    property bool isOnScreen: false
    // The app's catalogue store.
    property QtObject library: null

    readonly property BrowseCatalogModel model: BrowseCatalogModel {
        library: page.library
        isOnScreen: page.isOnScreen
    }

    function openArtist(slug) {
        if (navigator)
            navigator.push({ kind: "artist", value: slug })
    }

    navigationTitle: "Artists"
    eyebrow: "VOICES & CREATORS"
    title: "Featured Artists"
    subtitle: "Discover top Rwandan singers, producers, and lyricists."

    BrowseCardGrid {
        id: placeholderGrid
        objectName: "placeholderGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.artistsState === BrowseCatalogModel.Placeholder
        visible: shown
        minimum: 140
        maximum: 180
        spacing: 24
        model: shown ? 10 : 0
        delegate: Item {
            objectName: "placeholderCell"
            width: placeholderGrid.cellWidth
            height: cell.implicitHeight
            Accessible.ignored: true
            Column {
                id: cell
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Rectangle {
                    width: 120
                    height: 120
                    radius: 60
                    color: Qt.rgba(1, 1, 1, 0.05)
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80
                    height: 14
                    radius: 4
                    color: Qt.rgba(1, 1, 1, 0.05)
                }
            }
        }
    }

    HomeSectionFailure {
        width: page.columnWidth
        failed: page.model.artistsState === BrowseCatalogModel.Failed
        message: page.model.message
        onRetry: page.model.retry()
    }

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.model.artistsState === BrowseCatalogModel.Empty
        symbol: "person.2"
        title: "No artists available"
    }

    BrowseCardGrid {
        id: artistGrid
        objectName: "artistGrid"
        width: page.columnWidth
        readonly property bool shown: page.model.artistsState === BrowseCatalogModel.Content
        visible: shown
        minimum: 140
        maximum: 180
        spacing: 24
        model: shown ? page.model.artists : []
        delegate: PlainButton {
            id: link
            required property var modelData
            focusPolicy: Qt.StrongFocus
            objectName: "artistLink:" + modelData.slug
            width: artistGrid.cellWidth
            height: card.implicitHeight
            text: modelData.name
            focusRadius: 18
            Accessible.role: Accessible.Link
            onClicked: page.openArtist(modelData.slug)
            contentItem: Item {
                MacArtistGridCard {
                    id: card
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 180)
                    artist: link.modelData
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.Shell
import Tunora.Pages

// The Home section: one scrolling column of the billboard, the offline notice, the signed-in
// user's "For You", new releases, stations, events, artists, the charts and the news, at most
// 1280 points wide and centred. F5 (or Ctrl+R) loads every section again.
Rectangle {
    id: page
    // Keeps the focused control in view as Tab and the arrow keys move it.
    FocusFollower { scope: page }
    objectName: "macHomeView"

    required property QtObject navigator
    property bool isOnScreen: false
    // The app's catalogue store, playback controller and offline store (its `isOnline`).
    property QtObject library: null
    property QtObject player: null
    property QtObject downloads: null
    // The signed-in user's id, empty for a guest.
    property string userId: ""
    // The web API's address; the news "See all" opens its news page.
    property url webAPIURL
    // The offline store's one-line notice, shown under the billboard while offline.
    property Component offlineNotice: null

    // Asks the root view to select a sidebar section (a MacSidebarItem); nothing happens when no
    // handler is attached.
    signal selectSidebar(int item)

    readonly property MacHomeViewModel model: MacHomeViewModel {
        library: page.library
        player: page.player
        isOnScreen: page.isOnScreen
        isOnline: page.downloads ? page.downloads.isOnline : true
        userId: page.userId
        webAPIURL: page.webAPIURL
        onSidebarSelectionRequested: (item) => page.selectSidebar(item)
    }
    readonly property real columnWidth: Math.min(scroller.width - 72, 1280 - 72)
    readonly property LocalArtworkLookup artwork: downloads as LocalArtworkLookup

    color: AppPalette.background

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: page.isOnScreen
        onActivated: page.model.refresh()
    }

    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 24 + 60
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            policy: ScrollBar.AsNeeded
        }

        Column {
            id: sections
            objectName: "homeSections"
            x: Math.max(36, (scroller.width - 1280) / 2 + 36)
            y: 24
            width: page.columnWidth
            spacing: 48

            MacBillboardSection {
                width: parent.width
                onExploreLyrics: page.model.selectSidebar(MacSidebarItem.Search)
                onDiscoverArtists: page.model.selectSidebar(MacSidebarItem.Search)
            }

            Loader {
                objectName: "offlineNotice"
                width: parent.width
                active: !page.model.isOnline
                visible: active
                sourceComponent: page.offlineNotice
            }

            MacSongRailSection {
                objectName: "forYouSection"
                width: parent.width
                visible: page.model.showsForYou
                title: "For You"
                subtitle: "Picked from your listening"
                songs: page.model.forYouSongs
                navigator: page.navigator
                currentSongID: page.model.currentSongID
                isPlaying: page.model.isPlaying
                downloads: page.artwork
                onPlay: (songID) => page.model.playSong(songID)
            }

            MacNewReleasesSection {
                width: parent.width
                songs: page.model.newReleases
                sectionState: page.model.homeCatalogState
                message: page.model.homeCatalogMessage
                pulsing: page.isOnScreen && page.model.homeCatalogLoadRunning
                navigator: page.navigator
                currentSongID: page.model.currentSongID
                isPlaying: page.model.isPlaying
                downloads: page.artwork
                onPlay: (songID) => page.model.playSong(songID)
                onSeeAll: page.model.selectSidebar(MacSidebarItem.Releases)
                onRetry: page.model.retry(MacHomeViewModel.HomeCatalog)
            }

            MacStationsSection {
                width: parent.width
                stations: page.model.stations
                sectionState: page.model.stationsState
                message: page.model.stationsMessage
                pulsing: page.isOnScreen && page.model.stationsLoadRunning
                onViewAll: page.model.selectSidebar(MacSidebarItem.Stations)
                onOpenStation: (slug) => page.navigator.push({ kind: "station", value: slug })
                onRetry: page.model.retry(MacHomeViewModel.Stations)
            }

            MacEventsSection {
                width: parent.width
                events: page.model.events
                sectionState: page.model.eventsState
                message: page.model.eventsMessage
                pulsing: page.isOnScreen && page.model.eventsLoadRunning
                onViewAll: page.model.selectSidebar(MacSidebarItem.Events)
                onOpenEvent: (slug) => page.navigator.push({ kind: "event", value: slug })
                onRetry: page.model.retry(MacHomeViewModel.Events)
            }

            MacArtistsSection {
                width: parent.width
                artists: page.model.artists
                sectionState: page.model.homeCatalogState
                message: page.model.homeCatalogMessage
                pulsing: page.isOnScreen && page.model.homeCatalogLoadRunning
                navigator: page.navigator
                onSeeAll: page.model.selectSidebar(MacSidebarItem.Artists)
                onRetry: page.model.retry(MacHomeViewModel.HomeCatalog)
            }

            MacTriColumnSection {
                width: parent.width
                topSingles: page.model.topSingles
                newSingles: page.model.newSingles
                recentlyListened: page.model.recentlyListened
                sectionState: page.model.homeCatalogState
                message: page.model.homeCatalogMessage
                pulsing: page.isOnScreen && page.model.homeCatalogLoadRunning
                navigator: page.navigator
                currentSongID: page.model.currentSongID
                isPlaying: page.model.isPlaying
                downloads: page.artwork
                onPlay: (songID) => page.model.playSong(songID)
                onRetry: page.model.retry(MacHomeViewModel.HomeCatalog)
            }

            MacNewsSection {
                width: parent.width
                articles: page.model.news
                library: page.library
                sectionState: page.model.newsState
                message: page.model.newsMessage
                pulsing: page.isOnScreen && page.model.newsLoadRunning
                onSeeAll: page.model.openAllNews()
                onRetry: page.model.retry(MacHomeViewModel.News)
            }
        }
    }
}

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

    // The sections below the fold take a new state one a frame, in the frames after the one that
    // shows what is in view and once the pictures in view are in: the cards in view are made,
    // drawn and their covers decoded first. A section that comes within half a view of the
    // visible area takes its state at once. A section is made only once it has a state to show or
    // comes near (its placeholders would not be seen before).
    component FoldState: QtObject {
        required property Item section
        // The model's state of the section; `shown` is the one the section shows.
        required property int state
        property int shown: MacHomeViewModel.Placeholder
        readonly property bool isNear: {
            const margin = scroller.height / 2;
            const top = sections.y + section.y;
            return top < scroller.contentY + scroller.height + margin
                && top + section.height > scroller.contentY - margin;
        }
        // A section's place is not known while the new releases above it still show their
        // placeholders: one whose answer lands first waits for its turn as one below the fold does
        // (the layout moves it while the releases are made, so its nearness means nothing yet).
        property bool waitsForPlace: false
        // Read as it is asked, not as a binding: a handler of `state` may run before a binding would
        // have seen the new state. Loading shows at once: its placeholders are what a section shows
        // anyway at start.
        function isHeld() { return shown !== state && state !== MacHomeViewModel.Placeholder && (!isNear || waitsForPlace) }

        onStateChanged: {
            waitsForPlace = page.model.homeCatalogState === MacHomeViewModel.Placeholder;
            page.settle(this);
        }
        onIsNearChanged: {
            if (isNear && isComplete)
                make();
            page.settle(this);
        }
        // Nearness read before the column has placed the slots means nothing.
        property bool isComplete: false
        Component.onCompleted: {
            isComplete = true;
            if (isNear)
                make();
            page.settle(this);
        }

        function show() {
            waitsForPlace = false;
            shown = state;
            if (shown !== MacHomeViewModel.Placeholder)
                make();
        }
        property bool isMade: false
        // Later: made as nearness changes, the section would move the slots nearness is read from.
        function make() { Qt.callLater(makeNow) }
        function makeNow() { isMade = true }
    }
    // The new releases' rows below the window wait in the same way; a row that comes into view is
    // made at once, and a focus that moves into the page finds every card made.
    QtObject {
        id: releaseRowsFold
        property bool holds: true
        readonly property bool isWaiting: releases.heldCards > 0
        function isHeld() { return isWaiting }
        function show() {
            if (isWaiting)
                holds = false;
        }
        onIsWaitingChanged: page.settle(this)
    }
    // A section not made yet stands in as tall as the reach of nearness (a view and a half), so
    // that no section after it is near while it is not.
    readonly property real unmadeSectionHeight: Math.max(scroller.height * 1.5, 1080)
    readonly property list<QtObject> foldStates: [releaseRowsFold, stationsFold, eventsFold, artistsFold, chartsFold, newsFold]
    property int heldSections: 0
    // The keyboard is in the page: no card waits then, so that Tab reaches each.
    readonly property bool focusInPage: {
        const window = page.Window.window;
        for (let item = window ? window.activeFocusItem : null; item; item = item.parent) {
            if (item === page)
                return true;
        }
        return false;
    }

    function settle(fold) {
        if (!fold.isHeld())
            fold.show();
        const held = page.heldSections;
        page.countHeld();
        // Nothing else may draw a frame: ask for one.
        if (held === 0 && page.heldSections > 0 && page.Window.window)
            page.Window.window.update();
    }
    function countHeld() {
        let held = 0;
        const folds = page.foldStates;
        for (let i = 0; i < folds.length; ++i)
            held += folds[i] && folds[i].isHeld() ? 1 : 0;
        page.heldSections = held;
    }
    function showHeldSection() {
        if (ImageCache.loadsInView > 0)
            return;
        const folds = page.foldStates;
        for (let i = 0; i < folds.length; ++i) {
            if (folds[i] && folds[i].isHeld()) {
                folds[i].show();
                break;
            }
        }
        page.countHeld();
        if (page.heldSections > 0 && page.Window.window)
            page.Window.window.update();
    }
    Connections {
        target: page.heldSections > 0 ? page.Window.window : null
        // Made once this frame is drawn, and drawn in the next.
        function onAfterAnimating() { Qt.callLater(page.showHeldSection) }
    }
    Connections {
        target: page.heldSections > 0 ? ImageCache : null
        function onLoadsInViewChanged() {
            if (ImageCache.loadsInView === 0 && page.Window.window)
                page.Window.window.update();
        }
    }

    FoldState { id: stationsFold; section: stationsSection; state: page.model.stationsState }
    FoldState { id: eventsFold; section: eventsSection; state: page.model.eventsState }
    FoldState { id: artistsFold; section: artistsSection; state: page.model.homeCatalogState }
    FoldState { id: chartsFold; section: chartsSection; state: page.model.homeCatalogState }
    FoldState { id: newsFold; section: newsSection; state: page.model.newsState }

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
                id: releases
                width: parent.width
                madeUntil: releaseRowsFold.holds && !page.focusInPage ? scroller.contentY + scroller.height - sections.y - y
                                                                       : Infinity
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

            Loader {
                id: stationsSection
                objectName: "stationsSlot"
                width: parent.width
                height: item ? item.implicitHeight : page.unmadeSectionHeight
                active: stationsFold.isMade
                sourceComponent: MacStationsSection {
                    stations: page.model.stations
                    sectionState: stationsFold.shown
                    message: page.model.stationsMessage
                    pulsing: page.isOnScreen && page.model.stationsLoadRunning
                    onViewAll: page.model.selectSidebar(MacSidebarItem.Stations)
                    onOpenStation: (slug) => page.navigator.push({ kind: "station", value: slug })
                    onRetry: page.model.retry(MacHomeViewModel.Stations)
                }
            }

            Loader {
                id: eventsSection
                objectName: "eventsSlot"
                width: parent.width
                height: item ? item.implicitHeight : page.unmadeSectionHeight
                active: eventsFold.isMade
                sourceComponent: MacEventsSection {
                    events: page.model.events
                    sectionState: eventsFold.shown
                    message: page.model.eventsMessage
                    pulsing: page.isOnScreen && page.model.eventsLoadRunning
                    onViewAll: page.model.selectSidebar(MacSidebarItem.Events)
                    onOpenEvent: (slug) => page.navigator.push({ kind: "event", value: slug })
                    onRetry: page.model.retry(MacHomeViewModel.Events)
                }
            }

            Loader {
                id: artistsSection
                objectName: "artistsSlot"
                width: parent.width
                height: item ? item.implicitHeight : page.unmadeSectionHeight
                active: artistsFold.isMade
                sourceComponent: MacArtistsSection {
                    artists: page.model.artists
                    sectionState: artistsFold.shown
                    message: page.model.homeCatalogMessage
                    pulsing: page.isOnScreen && page.model.homeCatalogLoadRunning
                    navigator: page.navigator
                    onSeeAll: page.model.selectSidebar(MacSidebarItem.Artists)
                    onRetry: page.model.retry(MacHomeViewModel.HomeCatalog)
                }
            }

            Loader {
                id: chartsSection
                objectName: "chartsSlot"
                width: parent.width
                height: item ? item.implicitHeight : page.unmadeSectionHeight
                active: chartsFold.isMade
                sourceComponent: MacTriColumnSection {
                    topSingles: page.model.topSingles
                    newSingles: page.model.newSingles
                    recentlyListened: page.model.recentlyListened
                    sectionState: chartsFold.shown
                    message: page.model.homeCatalogMessage
                    pulsing: page.isOnScreen && page.model.homeCatalogLoadRunning
                    navigator: page.navigator
                    currentSongID: page.model.currentSongID
                    isPlaying: page.model.isPlaying
                    downloads: page.artwork
                    onPlay: (songID) => page.model.playSong(songID)
                    onRetry: page.model.retry(MacHomeViewModel.HomeCatalog)
                }
            }

            Loader {
                id: newsSection
                objectName: "newsSlot"
                width: parent.width
                height: item ? item.implicitHeight : page.unmadeSectionHeight
                active: newsFold.isMade
                sourceComponent: MacNewsSection {
                    articles: page.model.news
                    library: page.library
                    sectionState: newsFold.shown
                    message: page.model.newsMessage
                    pulsing: page.isOnScreen && page.model.newsLoadRunning
                    onSeeAll: page.model.openAllNews()
                    onRetry: page.model.retry(MacHomeViewModel.News)
                }
            }
        }
    }
}

pragma Singleton
import QtQuick

// The app's pages other than Home, each from a file of its own. Compiled with the window, they held
// up its first frame; they compile in the background once it is drawn (see AppShell.qml), and are null
// until then. A page needed before its file is compiled is compiled at once by whoever shows it
// (`SectionStack.showPage`).
QtObject {
    id: pages

    // Set by the window a little after it has drawn its first frame.
    property bool windowShown: false

    function page(file) {
        return windowShown ? Qt.createComponent("pages/" + file, Component.Asynchronous, pages) : null
    }

    readonly property Component songs: page("SongsPage.qml")
    readonly property Component search: page("SearchPage.qml")
    readonly property Component genre: page("GenrePage.qml")
    readonly property Component song: page("SongPage.qml")
    readonly property Component artist: page("ArtistPage.qml")
    readonly property Component events: page("EventsPage.qml")
    readonly property Component event: page("EventPage.qml")
    readonly property Component downloads: page("DownloadsPage.qml")
    readonly property Component releases: page("ReleasesPage.qml")
    readonly property Component news: page("NewsPage.qml")
    readonly property Component artists: page("ArtistsPage.qml")
    readonly property Component likes: page("LikesPage.qml")
    readonly property Component playlists: page("PlaylistsPage.qml")
    readonly property Component history: page("HistoryPage.qml")
    readonly property Component following: page("FollowingPage.qml")
    readonly property Component stations: page("StationsPage.qml")
    readonly property Component station: page("StationPage.qml")
    // The sign-in sheet's pages: the one a station's like asks for, and the one of the Likes and
    // Following pages.
    readonly property Component stationSignIn: page("StationSignInPage.qml")
    readonly property Component browseSignIn: page("BrowseSignInPage.qml")
    // The signed-in user's profile, which the account sheets show.
    readonly property Component profile: page("ProfilePage.qml")
    // The account sheets make their sign-in view from its file when first opened: compiled here
    // ahead of that, the first "Log In" opens as fast as the next.
    readonly property Component signInView: windowShown
        ? Qt.createComponent("qrc:/qt/qml/Tunora/Auth/AuthenticationView.qml", Component.Asynchronous, pages) : null
    readonly property Component playerPresentation: page("PlayerPresentation.qml")
    readonly property Component nowPlayingSidePanel: page("NowPlayingSidePanel.qml")

    // The pages a navigation value opens, by its kind: one map for every section and for the
    // profile's lists, so a page opened from anywhere is the same page.
    readonly property var destinationPages: ({ "genre": genre, "song": song, "artist": artist,
                                               "station": station, "event": event, "events": events })
}

import QtQuick
import QtQuick.Controls.Basic
import Tunora.App
import Tunora.Auth
import Tunora.Downloads
import Tunora.Events
import Tunora.Library
import Tunora.NowPlaying
import Tunora.Pages
import Tunora.Shell
import Tunora.Stations

// The one window: the desktop shell, with the onboarding overlays stacked over it.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1180
    height: 720
    // The root view's own minimum.
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    title: "Tunora"
    // The root view draws the title bar: its toolbar strip, with the window buttons.
    flags: Qt.Window | Qt.FramelessWindowHint
    color: AppPalette.background
    palette.highlight: AppPalette.accent
    palette.window: AppPalette.background
    palette.windowText: "white"
    palette.text: "white"
    palette.buttonText: "white"
    // Dialog buttons draw on `button`: dark enough for the white label to read (contrast above 10:1).
    palette.button: "#3a3942"
    palette.toolTipBase: Qt.rgba(30 / 255, 29 / 255, 36 / 255, 1)
    palette.toolTipText: "white"

    // The desktop's quit key, the same way out as the window's close button. Ctrl+Q also where the
    // platform names no quit key (the standard key then matches it twice: that is no ambiguity).
    Shortcut {
        objectName: "quitShortcut"
        sequences: [StandardKey.Quit, "Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: window.close()
        onActivatedAmbiguously: window.close()
    }

    // The pages a navigation value opens, by its kind: one map for every section and for the
    // profile's lists, so a page opened from anywhere is the same page.
    readonly property var destinationPages: ({ "genre": genrePage, "song": songPage, "artist": artistPage,
                                               "station": stationPage, "event": eventPage, "events": eventsPage })

    MacRootView {
        id: rootView
        anchors.fill: parent
        onAboutRequested: aboutPanel.open()
        onAccountRequested: accountSheet.open()
        isSignedIn: TunoraApp.authSession.isSignedIn
        userId: TunoraApp.authSession.userId
        userImageUrl: TunoraApp.authSession.clerk.imageUrl
        library: TunoraApp.library
        player: TunoraApp.player
        sectionPages: ({ "Songs": songsPage, "Saves": downloadsPage, "Home": homePage, "Search": searchPage,
                         "Releases": releasesPage, "News": newsPage, "Artists": artistsPage, "Likes": likesPage,
                         "Playlists": playlistsPage, "History": historyPage, "Following": followingPage,
                         "Stations": stationsPage, "Events": eventsPage })
        destinationPages: window.destinationPages
        miniPlayer: Component {
            MacSidebarPlayer { player: TunoraApp.player }
        }
        playerPresentation: Component {
            MacPlayerPresentationView {
                player: TunoraApp.player
                downloadsFolder: TunoraApp.downloadsFolder
                lyricsSource: TunoraApp.lyricsSource
                onClose: TunoraApp.player.showExpandedPlayer = false
            }
        }
        sidePanel: Component {
            MacNowPlayingRightSidebar {
                player: TunoraApp.player
                downloadsFolder: TunoraApp.downloadsFolder
                lyricsSource: TunoraApp.lyricsSource
            }
        }
    }

    Component {
        id: songsPage
        MacSongsView {
            library: TunoraApp.library
            player: TunoraApp.player
            downloads: TunoraApp.downloads
        }
    }

    Component {
        id: homePage
        MacHomeView {
            library: TunoraApp.library
            player: TunoraApp.player
            downloads: TunoraApp.downloads
            userId: TunoraApp.authSession.userId
            webAPIURL: TunoraApp.webAPIURL
            offlineNotice: Component { OfflineBanner {} }
            onSelectSidebar: (item) => rootView.model.selectedSidebar = item
        }
    }

    Component {
        id: searchPage
        MacSearchView {
            library: TunoraApp.library
            player: TunoraApp.player
            downloads: TunoraApp.downloads
        }
    }

    Component {
        id: genrePage
        GenreSongsView {
            library: TunoraApp.library
            downloads: TunoraApp.downloads
            player: TunoraApp.player
        }
    }

    Component {
        id: songPage
        SongDetailView {
            library: TunoraApp.library
            player: TunoraApp.player
            preferences: LibraryController
            downloads: TunoraApp.downloads
            analytics: TunoraApp.analytics
        }
    }

    Component {
        id: artistPage
        ArtistDetailView {
            library: TunoraApp.library
            preferences: LibraryController
            downloads: TunoraApp.downloads
        }
    }

    Component {
        id: eventsPage
        EventsView { library: TunoraApp.library }
    }

    Component {
        id: eventPage
        EventDetailView { library: TunoraApp.library }
    }

    Component {
        id: downloadsPage
        DownloadsView {
            downloads: DownloadManager
            player: TunoraApp.player
        }
    }

    // The browse pages of the sidebar.
    Component {
        id: releasesPage
        MacReleasesView { library: TunoraApp.library; player: TunoraApp.player }
    }
    Component {
        id: newsPage
        MacNewsView { library: TunoraApp.library }
    }
    Component {
        id: artistsPage
        MacArtistsDirectoryView { library: TunoraApp.library }
    }
    Component {
        id: likesPage
        MacLikesView {
            isSignedIn: TunoraApp.authSession.isSignedIn
            profileRepository: TunoraApp.profileRepository
            signInPage: browseSignInPage
        }
    }
    Component {
        id: playlistsPage
        MacPlaylistsView {}
    }
    Component {
        id: historyPage
        MacHistoryView { player: TunoraApp.player }
    }
    Component {
        id: followingPage
        MacFollowingView {
            isSignedIn: TunoraApp.authSession.isSignedIn
            profileRepository: TunoraApp.profileRepository
            signInPage: browseSignInPage
        }
    }
    Component {
        id: stationsPage
        StationsView {
            library: TunoraApp.library
            downloads: TunoraApp.downloads
        }
    }
    Component {
        id: stationPage
        StationDetailView {
            library: TunoraApp.library
            player: TunoraApp.player
            downloads: TunoraApp.downloads
            isSignedIn: TunoraApp.authSession.isSignedIn
            signInPage: stationSignInPage
        }
    }
    Component {
        id: stationSignInPage
        AuthenticationView {
            authSession: TunoraApp.authSession
            profilePage: profileScreen
            contextMessage: "Sign in to like stations."
        }
    }

    // The sign-in sheet's page for the Likes and Following pages; no context message.
    Component {
        id: browseSignInPage
        AuthenticationView {
            authSession: TunoraApp.authSession
            profilePage: profileScreen
        }
    }

    // The signed-in user's profile, which the account sheets show.
    Component {
        id: profileScreen
        ProfileView {
            clerk: TunoraApp.authSession.clerk
            environmentRepository: TunoraApp.profileRepository
            player: TunoraApp.player
            destinationPages: window.destinationPages
        }
    }

    LibraryFailureNotice {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        z: 10
        onSignInRequested: accountSheet.open()
    }

    AboutPanel {
        id: aboutPanel
        version: TunoraApp.version
    }

    AccountSheet {
        id: accountSheet
        objectName: "accountSheet"
        authSession: TunoraApp.authSession
        profilePage: profileScreen
    }

    // Open while the player asks for a sign-in; closing it clears the request.
    AccountSheet {
        id: playbackSheet
        objectName: "playbackAuthenticationSheet"
        authSession: TunoraApp.authSession
        contextMessage: "Sign in to unlock full-song playback. Guests can listen to previews."
        profilePage: profileScreen
        readonly property bool requested: TunoraApp.player.showPlaybackAuthentication
        onRequestedChanged: if (requested) open(); else close()
        Component.onCompleted: if (requested) open()
        onClosed: TunoraApp.player.showPlaybackAuthentication = false
    }

    // The onboarding overlays of the sign-in flow; each decides by itself when it shows.
    Loader {
        objectName: "requireNameDialogLoader"
        anchors.fill: parent
        sourceComponent: RequireNameDialog { authSession: TunoraApp.authSession }
    }
    Loader {
        objectName: "newsletterConsentPromptLoader"
        anchors.fill: parent
        sourceComponent: NewsletterConsentPrompt { authSession: TunoraApp.authSession }
    }
}

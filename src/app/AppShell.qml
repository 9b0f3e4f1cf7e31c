import QtQuick
import QtQuick.Controls.Basic
import Tunora.App
import Tunora.Auth
import Tunora.Library
import Tunora.NowPlaying
import Tunora.Shell

// What the window shows: the desktop shell, with the onboarding overlays stacked over it.
Item {
    id: appShell
    readonly property Window window: Window.window

    // The desktop's quit key, the same way out as the window's close button. Ctrl+Q also where the
    // platform names no quit key (the standard key then matches it twice: that is no ambiguity).
    Shortcut {
        objectName: "quitShortcut"
        sequences: [StandardKey.Quit, "Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: appShell.window.close()
        onActivatedAmbiguously: appShell.window.close()
    }

    // The other pages compile a second after the window is on screen: sooner, the compiler took
    // the cores the first page was drawn with.
    Connections {
        target: appShell.window
        enabled: !AppPages.windowShown && !pagesAfterFirstFrame.running
        function onFrameSwapped() { pagesAfterFirstFrame.start() }
    }
    Timer {
        id: pagesAfterFirstFrame
        interval: 1000
        onTriggered: AppPages.windowShown = true
    }

    MacRootView {
        id: rootView
        anchors.fill: parent
        onAboutRequested: aboutPanel.open()
        onAccountRequested: accountSheet.openFrom(rootView.accountControl)
        isSignedIn: TunoraApp.authSession.isSignedIn
        userId: TunoraApp.authSession.userId
        userImageUrl: TunoraApp.authSession.clerk.imageUrl
        library: TunoraApp.library
        player: TunoraApp.player
        // Home is made with the shell; the other pages come from AppPages.
        sectionPages: ({ "Songs": AppPages.songs, "Saves": AppPages.downloads, "Home": appShell.homePage,
                         "Search": AppPages.search, "Releases": AppPages.releases, "News": AppPages.news,
                         "Artists": AppPages.artists, "Likes": AppPages.likes, "Playlists": AppPages.playlists,
                         "History": AppPages.history, "Following": AppPages.following,
                         "Stations": AppPages.stations, "Events": AppPages.events })
        destinationPages: AppPages.destinationPages
        miniPlayer: Component {
            MacSidebarPlayer { player: TunoraApp.player }
        }
        playerPresentation: AppPages.playerPresentation
        sidePanel: AppPages.nowPlayingSidePanel
    }

    // Home's types are read after the shell's, while the shell is made (main() asks for them once the
    // shell's are in); Home's stack finishes reading them if they are not in by the time it shows Home.
    readonly property Component homePage: Qt.createComponent("pages/HomePage.qml", Component.Asynchronous)

    // In the toolbar's strip: over the page it covered the song page's Shuffle, Play and Download.
    LibraryFailureNotice {
        readonly property rect area: rootView.toolbarNoticeArea
        width: Math.min(implicitWidth, area.width)
        x: area.x + (area.width - width) / 2
        y: Math.max(4, (area.height - height) / 2)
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
        profilePage: AppPages.profile
    }

    // Open while the player asks for a sign-in; closing it clears the request.
    AccountSheet {
        id: playbackSheet
        objectName: "playbackAuthenticationSheet"
        authSession: TunoraApp.authSession
        contextMessage: "Sign in to unlock full-song playback. Guests can listen to previews."
        profilePage: AppPages.profile
        readonly property bool requested: TunoraApp.player.showPlaybackAuthentication
        onRequestedChanged: if (requested) open(); else close()
        Component.onCompleted: if (requested) open()
        onClosed: TunoraApp.player.showPlaybackAuthentication = false
    }

    // The onboarding overlays of the sign-in flow, made once someone signs in.
    OnboardingOverlays {
        anchors.fill: parent
        authSession: TunoraApp.authSession
    }
}

import QtQuick
import Tunora.Library
import Tunora.Shell
import Tunora.Pages

// The Likes section. A guest sees why to sign in and "Sign In", which opens the sign-in sheet.
// Signed in, the songs the user likes as the library summary lists them, read each time the page
// comes on screen: still tiles while it is read, its failure with Try Again, and a notice when
// there are none.
BrowsePageFrame {
    id: page
    objectName: "macLikesView"

    property QtObject navigator: null
    property bool isOnScreen: false
    property bool isSignedIn: false
    // The profile service; null when the app has none.
    property QtObject profileRepository: null
    // The sign-in page the sheet shows; null shows a placeholder.
    property Component signInPage: null
    // True while the sign-in sheet is shown.
    property bool isAuthPresented: false

    readonly property MacLikesViewModel model: MacLikesViewModel {
        repository: page.isSignedIn ? page.profileRepository : null
        isOnScreen: page.isOnScreen && page.isSignedIn
    }
    readonly property int likesState: model.state

    navigationTitle: "Likes"
    eyebrow: "YOUR COLLECTION"
    title: "Liked Songs"
    subtitle: "Keep your favorite tracks saved and ready to play."

    onIsAuthPresentedChanged: if (isAuthPresented) sheet.open(); else sheet.close()

    BrowseSignInCard {
        width: page.columnWidth
        visible: !page.isSignedIn
        symbol: "heart.slash"
        title: "Sign in to view your Liked Songs"
        message: "Sync your likes, playlists, and favorites seamlessly across all your devices."
        onSignIn: page.isAuthPresented = true
    }

    Column {
        id: placeholderRows
        objectName: "placeholderRows"
        readonly property bool shown: page.isSignedIn && page.likesState === BrowseCatalogModel.Placeholder
        width: page.columnWidth
        visible: shown
        spacing: 8
        Repeater {
            model: placeholderRows.shown ? 6 : 0
            BrowsePlaceholderTile {
                width: page.columnWidth
                height: 56
                radius: 10
            }
        }
    }

    HomeSectionFailure {
        width: page.columnWidth
        failed: page.isSignedIn && page.likesState === BrowseCatalogModel.Failed
        message: page.model.message
        onRetry: page.model.load()
    }

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.isSignedIn && page.likesState === BrowseCatalogModel.Empty
        isLibrary: true
        symbol: "heart"
        title: "No liked songs yet"
        message: "Tap the heart on any song to save it here."
    }

    Loader {
        objectName: "likedSongs"
        width: page.columnWidth
        active: page.isSignedIn && page.likesState === BrowseCatalogModel.Content
        visible: active
        sourceComponent: LikesView {
            // The page's header names the list already.
            title: ""
            listName: page.title
            summary: page.model.summary
            navigator: page.navigator
            isOnScreen: page.isOnScreen
            height: model.count * 64 + 64
        }
    }

    BrowseSignInSheet {
        id: sheet
        signInPage: page.signInPage
        onClosed: page.isAuthPresented = false
    }
}

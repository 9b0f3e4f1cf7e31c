import QtQuick
import Tunora.Library
import Tunora.Shell
import Tunora.Pages

// The Following section. A guest sees why to sign in and "Sign In", which opens the sign-in
// sheet. Signed in, the artists the user follows, as the profile service lists them, read each
// time the page comes on screen, and a notice when there are none.
BrowsePageFrame {
    id: page
    objectName: "macFollowingView"

    property QtObject navigator: null
    property bool isOnScreen: false
    property bool isSignedIn: false
    // The profile service; null when the app has none.
    property QtObject profileRepository: null
    // The sign-in page the sheet shows; null shows a placeholder.
    property Component signInPage: null
    // True while the sign-in sheet is shown.
    property bool isAuthPresented: false

    readonly property var following: list.item
    // The list's read has ended with no artist followed.
    readonly property bool followsNobody: following !== null && !following.model.isLoading
                                          && !following.model.hasError && following.model.isEmpty

    navigationTitle: "Following"
    eyebrow: "ARTISTS YOU FOLLOW"
    title: "Following"
    subtitle: "Stay notified when your favorite creators release new music."

    onIsAuthPresentedChanged: if (isAuthPresented) sheet.open(); else sheet.close()

    BrowseSignInCard {
        width: page.columnWidth
        visible: !page.isSignedIn
        symbol: "person.crop.circle.badge.plus"
        title: "Sign in to view followed artists"
        message: "Follow artists to get new release updates and personalized recommendations."
        onSignIn: page.isAuthPresented = true
    }

    BrowseEmptyStateBlock {
        width: page.columnWidth
        visible: page.isSignedIn && page.followsNobody
        isLibrary: true
        symbol: "person.2"
        title: "You're not following any artists yet"
        message: "Visit artist profiles and click Follow to see them here."
    }

    Loader {
        id: list
        objectName: "followedArtists"
        width: page.columnWidth
        active: page.isSignedIn
        visible: active && !page.followsNobody
        sourceComponent: FollowingView {
            // The page's header names the list already.
            title: ""
            listName: page.title
            repository: page.profileRepository
            navigator: page.navigator
            isOnScreen: page.isOnScreen
            readonly property int rowCount: model.artists.length + model.unresolvedIDs.length
            height: model.isLoading || model.hasError || rowCount === 0 ? 300 : rowCount * 60 + 64
        }
    }

    BrowseSignInSheet {
        id: sheet
        signInPage: page.signInPage
        onClosed: page.isAuthPresented = false
    }
}

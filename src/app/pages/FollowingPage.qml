import QtQuick
import Tunora.App
import Tunora.Pages

MacFollowingView {
    isSignedIn: TunoraApp.authSession.isSignedIn
    profileRepository: TunoraApp.profileRepository
    signInPage: AppPages.browseSignIn
}

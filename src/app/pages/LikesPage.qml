import QtQuick
import Tunora.App
import Tunora.Pages

MacLikesView {
    isSignedIn: TunoraApp.authSession.isSignedIn
    profileRepository: TunoraApp.profileRepository
    signInPage: AppPages.browseSignIn
}

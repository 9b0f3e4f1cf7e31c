import QtQuick
import Tunora.App
import Tunora.Library

// The signed-in user's profile, which the account sheets show.
ProfileView {
    clerk: TunoraApp.authSession.clerk
    environmentRepository: TunoraApp.profileRepository
    player: TunoraApp.player
    destinationPages: AppPages.destinationPages
}

import QtQuick
import Tunora.App
import Tunora.Stations

StationDetailView {
    library: TunoraApp.library
    player: TunoraApp.player
    downloads: TunoraApp.downloads
    isSignedIn: TunoraApp.authSession.isSignedIn
    signInPage: AppPages.stationSignIn
}

import QtQuick
import Tunora.App
import Tunora.Library
import Tunora.Pages

SongDetailView {
    library: TunoraApp.library
    player: TunoraApp.player
    preferences: LibraryController
    downloads: TunoraApp.downloads
    analytics: TunoraApp.analytics
}

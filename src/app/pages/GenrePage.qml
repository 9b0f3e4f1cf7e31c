import QtQuick
import Tunora.App
import Tunora.Pages

GenreSongsView {
    library: TunoraApp.library
    downloads: TunoraApp.downloads
    player: TunoraApp.player
}

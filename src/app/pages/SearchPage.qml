import QtQuick
import Tunora.App
import Tunora.Pages

MacSearchView {
    library: TunoraApp.library
    player: TunoraApp.player
    downloads: TunoraApp.downloads
}

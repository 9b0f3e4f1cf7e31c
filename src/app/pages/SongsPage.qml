import QtQuick
import Tunora.App
import Tunora.Pages

MacSongsView {
    library: TunoraApp.library
    player: TunoraApp.player
    downloads: TunoraApp.downloads
}

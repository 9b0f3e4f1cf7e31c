import QtQuick
import Tunora.App
import Tunora.NowPlaying

MacPlayerPresentationView {
    player: TunoraApp.player
    downloadsFolder: TunoraApp.downloadsFolder
    lyricsSource: TunoraApp.lyricsSource
    onClose: TunoraApp.player.showExpandedPlayer = false
}

import QtQuick
import Tunora.App
import Tunora.NowPlaying

MacNowPlayingRightSidebar {
    player: TunoraApp.player
    downloadsFolder: TunoraApp.downloadsFolder
    lyricsSource: TunoraApp.lyricsSource
}

import QtQuick
import Tunora.App
import Tunora.Downloads

DownloadsView {
    downloads: DownloadManager
    player: TunoraApp.player
}

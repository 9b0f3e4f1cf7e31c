import QtQuick
import Tunora.App
import Tunora.Stations

StationsView {
    library: TunoraApp.library
    downloads: TunoraApp.downloads
}

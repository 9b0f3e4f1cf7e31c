import QtQuick
import Tunora.App
import Tunora.Library
import Tunora.Pages

ArtistDetailView {
    library: TunoraApp.library
    preferences: LibraryController
    downloads: TunoraApp.downloads
}

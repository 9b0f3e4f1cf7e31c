import QtQuick
import Tunora.App
import Tunora.Pages

MacArtistsDirectoryView { library: TunoraApp.library }

import QtQuick
import Tunora.App
import Tunora.Pages

MacReleasesView { library: TunoraApp.library; player: TunoraApp.player }

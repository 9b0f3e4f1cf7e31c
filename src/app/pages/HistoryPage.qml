import QtQuick
import Tunora.App
import Tunora.Pages

MacHistoryView { player: TunoraApp.player }

import QtQuick
import Tunora.App
import Tunora.Pages

MacNewsView { library: TunoraApp.library }

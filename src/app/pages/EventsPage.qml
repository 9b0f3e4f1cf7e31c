import QtQuick
import Tunora.App
import Tunora.Events

EventsView { library: TunoraApp.library }

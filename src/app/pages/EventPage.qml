import QtQuick
import Tunora.App
import Tunora.Events

EventDetailView { library: TunoraApp.library }

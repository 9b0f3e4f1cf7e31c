#pragma once

#include <QtQml/qqmlextensionplugin.h>

// Every QML module the main window loads, linked in statically. Included once by each program that
// shows the whole app (the app itself, its window's test, the sections benchmark).
Q_IMPORT_QML_PLUGIN(Tunora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_DownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NowPlayingPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_EventsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)

#pragma once

#include <QtQml/qqmlextensionplugin.h>

// The pages' module and the modules every page imports: the shell's controls and the library's
// song menu. A test whose views show pages includes this once and links the plugins; a page that
// shows downloads or the player imports those modules besides.
Q_IMPORT_QML_PLUGIN(Tunora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_LibraryPlugin)

#pragma once

#include <QtQml/qqmlextensionplugin.h>

// The news module and the modules its views import: the article's body (Tunora.News.Markdown),
// the sign-in its comments ask for (Tunora.Auth) and its video sheet (Tunora.Playback). A test
// whose views show news includes this once, besides the shell's module, and links the plugins.
Q_IMPORT_QML_PLUGIN(Tunora_NewsPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_News_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Tunora_PlaybackPlugin)

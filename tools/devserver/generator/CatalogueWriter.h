#pragma once

#include "DemoSeed.h"
#include "SongRenderer.h"

#include <QHash>
#include <QString>

namespace tunora::devserver {

// Writes the demo catalogue as the SQLite file the devserver serves: artists, songs with their
// measured durations and preview windows, lyrics with their timing documents, and credits.
// Media columns hold paths under media/, which the server turns into its own addresses.
class CatalogueWriter {
public:
    // `rendered` holds every published song, by id. Replaces `path` only once the whole file is
    // written; throws std::runtime_error.
    static void write(const QString &path, const DemoSeed &seed, const QHash<QString, RenderedSong> &rendered);
};

} // namespace tunora::devserver

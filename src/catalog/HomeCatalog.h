#pragma once

#include "Artist.h"
#include "Song.h"

#include <QList>

namespace tunora {

// What the home page shows. Deliberately without equality: the store notifies on every assignment.
struct HomeCatalog {
    QList<Song> trending;
    QList<Song> newReleases;
    QList<Artist> featuredArtists;
};

} // namespace tunora

#pragma once

#include "Artist.h"
#include "Song.h"

#include <variant>

namespace tunora {

// One top result of a search: a song or an artist, in that order of cases.
struct CatalogSearchHit {
    std::variant<Song, Artist> payload;

    const Song *song() const { return std::get_if<Song>(&payload); }
    const Artist *artist() const { return std::get_if<Artist>(&payload); }

    // "song-" or "artist-" and the payload's id, so a song and an artist sharing an id differ.
    QString identity() const;

    friend bool operator==(const CatalogSearchHit &, const CatalogSearchHit &) = default;
};

size_t qHash(const CatalogSearchHit &hit, size_t seed = 0);

} // namespace tunora

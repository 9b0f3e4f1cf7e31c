#pragma once

#include "Lyrics.h"
#include "Song.h"

#include <optional>

namespace tunora {

// What the song page shows: the song and its lyrics, absent when the catalogue has none.
struct SongDetail {
    Song song;
    std::optional<Lyrics> lyrics;

    friend bool operator==(const SongDetail &, const SongDetail &) = default;
};

size_t qHash(const SongDetail &detail, size_t seed = 0);

} // namespace tunora

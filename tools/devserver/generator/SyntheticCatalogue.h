#pragma once

#include "DemoSeed.h"

namespace tunora::devserver {

// A large catalogue for benchmarks, made from the demo seed: `count` published songs that take
// their artist, lyrics and audio from the seed's published songs in turn, with titles that pair
// upper and lower case and carry accents, genres that differ in case, padding and accents, and
// spread play counts and release dates. The same count always gives the same catalogue.
class SyntheticCatalogue {
public:
    // Songs reuse the audio of their seed song through SeedSong::audioSongId.
    static DemoSeed make(const DemoSeed &seed, int count);
};

} // namespace tunora::devserver

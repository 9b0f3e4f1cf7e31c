#pragma once

#include "Clock.h"
#include "RandomSource.h"

#include <QString>

namespace tunora {

class AudioPlayer;
class HTTPClient;
class NowPlayingCenter;
class UserDefaults;

// The recommendations client of the Auto Mix. Only a pointer to it is held here; the catalogue
// declares the interface.
class RecommendationsRepository;

// The system services the player runs on. The composition root passes the process's own; tests
// pass a null-output audio player, a store in a temporary folder, a manual clock and a seeded
// random source. Every service outlives the player.
struct PlaybackServices {
    AudioPlayer &player;
    UserDefaults &defaults;
    // The now-playing information and remote commands the desktop sees (over MPRIS).
    NowPlayingCenter &nowPlaying;
    // Fetches the covers shown by the desktop's now-playing display.
    HTTPClient &http;
    Clock &clock = SteadyClock::instance();
    RandomSource &random = SystemRandomSource::instance();
    // Where fetched covers are kept as files for the desktop to read; empty: the user's cache.
    QString artworkFolder;
};

} // namespace tunora

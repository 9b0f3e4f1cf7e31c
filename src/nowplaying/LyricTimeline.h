#pragma once

#include "LyricLine.h"

#include <QList>

#include <optional>

namespace tunora {

// Lyric times count from the song's start; the player's position and duration measure the
// playable window, which for a guest is the preview that starts `windowStart` seconds in.
// A line that starts outside the window is never active and cannot be sought to.
struct LyricTimeline {
    double windowStart = 0;
    double windowDuration = 0;
    // The window is the whole song: every timed line counts, as the catalogue times it.
    bool wholeSong = true;

    // The line to highlight at `position` seconds into the window.
    std::optional<qsizetype> activeIndex(const QList<LyricLine> &lines, double position) const;
    // The fraction of the window to seek to for `line`; none for an untimed line, an empty
    // window or a line the window does not hold.
    std::optional<double> seekFraction(const LyricLine &line) const;
};

} // namespace tunora

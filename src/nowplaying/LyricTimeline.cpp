/*
 * Converts between song time, in which lyric lines are timed, and the window the player measures,
 * using the three window fields alone.
 */
#include "LyricTimeline.h"

#include <cmath>

namespace tunora {

namespace {

bool isTimed(const LyricLine &line)
{
    return line.time && std::isfinite(*line.time);
}

} // namespace

std::optional<qsizetype> LyricTimeline::activeIndex(const QList<LyricLine> &lines, double position) const
{
    if (wholeSong)
        return activeLineIndex(lines, position, windowDuration > 0 ? std::optional(windowDuration) : std::nullopt);
    if (!(windowDuration > 0))
        return std::nullopt;
    const double end = windowStart + windowDuration;
    // `position` counts from the window's start, so it is shifted into song time before the
    // lookup.
    const auto index = activeLineIndex(lines, windowStart + position, end);
    if (!index || *lines[*index].time < windowStart || *lines[*index].time >= end)
        return std::nullopt;
    return index;
}

std::optional<double> LyricTimeline::seekFraction(const LyricLine &line) const
{
    if (!line.time || !(windowDuration > 0))
        return std::nullopt;
    if (wholeSong)
        return *line.time / windowDuration;
    if (!isTimed(line) || *line.time < windowStart || *line.time >= windowStart + windowDuration)
        return std::nullopt;
    // With a window of 30 s starting at 30 s, a line at 45 s gives (45 - 30) / 30 = 0.5.
    return (*line.time - windowStart) / windowDuration;
}

} // namespace tunora

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// One line of lyrics with the times (seconds from the song's start) it is sung between, when known.
struct LyricLine {
    std::optional<double> time;
    std::optional<double> endTime;
    QString text;

    // start, "-", end, "-", text; an absent time is -1.0, a whole number keeps ".0" ("12.5-15.0-Hi").
    QString identity() const;

    static LyricLine fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const LyricLine &, const LyricLine &) = default;
};

size_t qHash(const LyricLine &line, size_t seed = 0);

// The line to highlight at playback `time`: the last line in list order, among those with a finite
// start, that has started. It stays active until a later listed line starts; the last timed line
// ends at its endTime when that lies after its start, else at `duration` when that does, else never.
// Lines are taken in list order, never sorted; the result indexes the full list. Called on every
// position change, so it walks the list once, backwards, without allocating.
std::optional<qsizetype> activeLineIndex(const QList<LyricLine> &lines, double time,
                                         std::optional<double> duration = std::nullopt);

} // namespace tunora

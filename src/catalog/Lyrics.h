#pragma once

#include "LyricLine.h"

#include <QList>
#include <QString>

namespace tunora {

// A song's lyrics: the whole text, and its lines with their times in the order the catalogue gives.
struct Lyrics {
    QString plainText;
    QList<LyricLine> lines;

    static Lyrics fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    // Line by line: QList's own == takes shared data as equal, which a NaN time must not be.
    friend bool operator==(const Lyrics &a, const Lyrics &b);
};

size_t qHash(const Lyrics &lyrics, size_t seed = 0);

} // namespace tunora

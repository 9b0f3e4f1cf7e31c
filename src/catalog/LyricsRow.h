#pragma once

#include "Lyrics.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

class StrictJsonReader;

// One row of the data API's lyrics table: the plain text and an optional timing document.
struct LyricsRow {
    std::optional<QString> plainText;
    std::optional<QJsonValue> content; // free-form: its member names are kept as sent

    static LyricsRow fromJson(const StrictJsonReader &json);
    // The trimmed text, cut into display lines; a line is timed only when the timing document
    // confirms its text and gives it a start before its end. Never fails.
    Lyrics toLyrics() const;
};

// One timed line of a timing document.
struct TimingValue {
    QString text;
    qint64 startMilliseconds = 0;
    qint64 endMilliseconds = 0;
};

// The lines to display: blank lines end blocks and go, a block's first line goes when it is a
// section heading ("[Verse 1]", "Chorus ..."), "{m:ss}" markers go, and every line is trimmed.
QStringList lyricLines(QStringView plainText);

// The timing table by line index, or none when the document is not a version 1 timing document
// whose every line is well formed.
std::optional<QHash<qint64, TimingValue>> timingValues(const QJsonValue &content);

} // namespace tunora

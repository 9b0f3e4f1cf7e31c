#pragma once

#include "Song.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tunora {

// One entry of the play queue. Every new entry gets a fresh random id, so a song queued twice is
// two entries.
struct PlaybackQueueEntry {
    QUuid id;
    Song song;
    // The recommendation that offered the song, if one did.
    std::optional<QString> recommendationID;
    // Where the entry came from: "catalog", "recommendation", "station", "downloads", "mix" or
    // "mix_local".
    QString source;

    friend bool operator==(const PlaybackQueueEntry &, const PlaybackQueueEntry &) = default;
};

} // namespace tunora

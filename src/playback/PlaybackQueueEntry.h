#pragma once

#include "Song.h"

#include <QMetaType>
#include <QUuid>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// One entry of the play queue. Entries are never edited: the queue operations insert, remove,
// reorder or replace whole entries, and every new entry gets a fresh random id, so the same song
// queued twice is two entries. Lists key entries by `id`.
struct PlaybackQueueEntry {
    QUuid id;
    Song song;
    std::optional<QString> recommendationID;
    // Where the entry came from: "catalog", "recommendation", "station", "downloads", "mix" or
    // "mix_local". Carried along for the play reports; the player never branches on it.
    QString source;

    const QUuid &identity() const { return id; }

    // The id travels as its 36-character text in upper case.
    static PlaybackQueueEntry fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const PlaybackQueueEntry &, const PlaybackQueueEntry &) = default;
};

size_t qHash(const PlaybackQueueEntry &entry, size_t seed = 0);

// "8-4-4-4-12" hexadecimal groups in upper case, as persisted and sent.
QString uuidText(const QUuid &id);

} // namespace tunora

Q_DECLARE_METATYPE(tunora::PlaybackQueueEntry)

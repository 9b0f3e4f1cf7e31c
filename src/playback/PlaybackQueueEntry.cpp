/*
 * Stores queue entries as JSON and hashes them. The id travels as text: uuidText writes it and
 * uuidFromText checks it on the way back in.
 */
#include "PlaybackQueueEntry.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

namespace {

QUuid uuidFromText(const StrictJsonReader &json, const QString &text)
{
    // Only the bare 36-character form: QUuid would also take braces, and a wrong text as null.
    const QUuid id = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // A null id alone proves no failure, because the all-zero text is itself a well-formed UUID
    // and is let through.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        json.fail(QStringLiteral("\"id\" is not a UUID"));
    return id;
}

} // namespace

QString uuidText(const QUuid &id)
{
    // Braces would make the text 38 characters, which uuidFromText turns down.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

PlaybackQueueEntry PlaybackQueueEntry::fromJson(const StrictJsonReader &json)
{
    return PlaybackQueueEntry{
        .id = uuidFromText(json, json.required<QString>("id")),
        .song = json.required<Song>("song"),
        .recommendationID = json.optional<QString>("recommendationID"),
        .source = json.required<QString>("source"),
    };
}

void PlaybackQueueEntry::writeJson(StrictJsonWriter &json) const
{
    json.field("id", uuidText(id));
    json.field("song", song);
    json.field("recommendationID", recommendationID);
    json.field("source", source);
}

size_t qHash(const PlaybackQueueEntry &entry, size_t seed)
{
    // All four fields feed the hash, so an entry must not change while it serves as a hash key.
    return hashFields(seed, entry.id, entry.song, entry.recommendationID, entry.source);
}

} // namespace tunora

/*
 * Reads and writes the saved mix session under the same camelCase keys in both directions.
 */
#include "PersistedMixState.h"

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

PersistedMixState PersistedMixState::fromJson(const StrictJsonReader &json)
{
    // The struct's default of true for isActive is no fallback here, since the key is required;
    // only mixID may be absent.
    return PersistedMixState{
        .isActive = json.required<bool>("isActive"),
        .mixID = json.optional<QString>("mixID"),
        .seedSongID = json.required<QString>("seedSongID"),
        .seenSongIDs = json.required<QStringList>("seenSongIDs"),
        .recentSongIDs = json.required<QStringList>("recentSongIDs"),
    };
}

void PersistedMixState::writeJson(StrictJsonWriter &json) const
{
    json.field("isActive", isActive);
    json.field("mixID", mixID);
    json.field("seedSongID", seedSongID);
    json.field("seenSongIDs", seenSongIDs);
    json.field("recentSongIDs", recentSongIDs);
}

} // namespace tunora

#include "StationFirstSong.h"

#include "RecordHash.h"
#include "StationAddress.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

StationFirstSong StationFirstSong::fromJson(const StrictJsonReader &json)
{
    return StationFirstSong{
        .id = json.required<QString>("id"),
        .title = json.required<QString>("title"),
        .coverURL = readStationAddress(json, "coverURL"),
        .artistName = json.optional<QString>("artistName"),
    };
}

void StationFirstSong::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("title", title);
    writeStationAddress(json, "coverURL", coverURL);
    json.field("artistName", artistName);
}

size_t qHash(const StationFirstSong &song, size_t seed)
{
    return hashFields(seed, song.id, song.title, song.coverURL, song.artistName);
}

} // namespace tunora

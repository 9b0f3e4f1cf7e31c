#include "StationSong.h"

#include "RecordHash.h"
#include "StationAddress.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

StationSong StationSong::fromJson(const StrictJsonReader &json)
{
    return StationSong{
        .id = json.required<QString>("id"),
        .title = json.required<QString>("title"),
        .slug = json.required<QString>("slug"),
        .coverURL = readStationAddress(json, "coverURL"),
        .audioURL = json.optional<QString>("audioURL"),
        .duration = json.optional<qint64>("duration"),
        .artistId = json.required<QString>("artistId"),
        .artistName = json.required<QString>("artistName"),
        .artistSlug = json.optional<QString>("artistSlug"),
        .album = json.optional<QString>("album"),
        .primaryGenre = json.optional<QString>("primaryGenre"),
        .position = json.required<qint64>("position"),
    };
}

void StationSong::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("title", title);
    json.field("slug", slug);
    writeStationAddress(json, "coverURL", coverURL);
    json.field("audioURL", audioURL);
    json.field("duration", duration);
    json.field("artistId", artistId);
    json.field("artistName", artistName);
    json.field("artistSlug", artistSlug);
    json.field("album", album);
    json.field("primaryGenre", primaryGenre);
    json.field("position", position);
}

size_t qHash(const StationSong &song, size_t seed)
{
    return hashFields(seed, song.id, song.title, song.slug, song.coverURL, song.audioURL, song.duration, song.artistId,
                      song.artistName, song.artistSlug, song.album, song.primaryGenre, song.position);
}

} // namespace tunora

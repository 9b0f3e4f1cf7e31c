#include "Station.h"

#include "RecordHash.h"
#include "StationAddress.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

Station Station::fromJson(const StrictJsonReader &json)
{
    return Station{
        .id = json.required<QString>("id"),
        .name = json.required<QString>("name"),
        .slug = json.required<QString>("slug"),
        .description = json.optional<QString>("description"),
        .coverURL = readStationAddress(json, "coverURL"),
        .hasCustomCover = json.required<bool>("hasCustomCover"),
        .playCount = json.required<qint64>("playCount"),
        .viewCount = json.required<qint64>("viewCount"),
        .likeCount = json.required<qint64>("likeCount"),
        .isLiked = json.required<bool>("isLiked"),
        .songCount = json.required<qint64>("songCount"),
        .isActive = json.required<bool>("isActive"),
        .createdAt = json.optional<QString>("createdAt"),
        .updatedAt = json.optional<QString>("updatedAt"),
        .firstSong = json.optional<StationFirstSong>("firstSong"),
    };
}

void Station::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("name", name);
    json.field("slug", slug);
    json.field("description", description);
    writeStationAddress(json, "coverURL", coverURL);
    json.field("hasCustomCover", hasCustomCover);
    json.field("playCount", playCount);
    json.field("viewCount", viewCount);
    json.field("likeCount", likeCount);
    json.field("isLiked", isLiked);
    json.field("songCount", songCount);
    json.field("isActive", isActive);
    json.field("createdAt", createdAt);
    json.field("updatedAt", updatedAt);
    json.field("firstSong", firstSong);
}

size_t qHash(const Station &station, size_t seed)
{
    return hashFields(seed, station.id, station.name, station.slug, station.description, station.coverURL,
                      station.hasCustomCover, station.playCount, station.viewCount, station.likeCount,
                      station.isLiked, station.songCount, station.isActive, station.createdAt, station.updatedAt,
                      station.firstSong);
}

} // namespace tunora

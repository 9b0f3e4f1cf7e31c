#include "Song.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <cmath>

namespace tunora {

QString Song::artistDisplayName() const
{
    return artist ? artist->name : QStringLiteral("Unknown Artist");
}

QString Song::formattedDuration() const
{
    const double duration = durationSeconds.value_or(0);
    // A duration that is not finite or beyond 64 bits has no sensible length; show it as unknown.
    const qint64 seconds = std::isfinite(duration) && duration > 0 && duration < 9.2e18 ? qint64(duration) : 0;
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QStringList Song::genres() const
{
    QStringList names;
    for (const std::optional<QString> *genre : {&primaryGenre, &secondaryGenre}) {
        if (*genre && !(*genre)->isEmpty() && **genre != u"Other")
            names.append(**genre);
    }
    return names;
}

Song Song::fromJson(const StrictJsonReader &json)
{
    return Song{
        .id = json.required<QString>("id"),
        .slug = json.required<QString>("slug"),
        .title = json.required<QString>("title"),
        .artistID = json.optional<QString>("artistID"),
        .artist = json.optional<ArtistSummary>("artist"),
        .album = json.optional<QString>("album"),
        .primaryGenre = json.optional<QString>("primaryGenre"),
        .secondaryGenre = json.optional<QString>("secondaryGenre"),
        .releaseDate = json.optional<QString>("releaseDate"),
        .durationSeconds = json.optional<double>("durationSeconds"),
        .previewStartSeconds = json.optional<double>("previewStartSeconds"),
        .previewDurationSeconds = json.optional<double>("previewDurationSeconds"),
        .coverURL = json.optional<QUrl>("coverURL"),
        .playCount = json.required<qint64>("playCount"),
        .viewCount = json.required<qint64>("viewCount"),
        .audioUrl = json.optional<QString>("audioUrl"),
        .lyricsVideoUrl = json.optional<QString>("lyricsVideoUrl"),
        .hasLyrics = json.required<bool>("hasLyrics"),
    };
}

void Song::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("slug", slug);
    json.field("title", title);
    json.field("artistID", artistID);
    json.field("artist", artist);
    json.field("album", album);
    json.field("primaryGenre", primaryGenre);
    json.field("secondaryGenre", secondaryGenre);
    json.field("releaseDate", releaseDate);
    json.field("durationSeconds", durationSeconds);
    json.field("previewStartSeconds", previewStartSeconds);
    json.field("previewDurationSeconds", previewDurationSeconds);
    json.field("coverURL", coverURL);
    json.field("playCount", playCount);
    json.field("viewCount", viewCount);
    json.field("audioUrl", audioUrl);
    json.field("lyricsVideoUrl", lyricsVideoUrl);
    json.field("hasLyrics", hasLyrics);
}

size_t qHash(const Song &song, size_t seed)
{
    return hashFields(seed, song.id, song.slug, song.title, song.artistID, song.artist, song.album,
                      song.primaryGenre, song.secondaryGenre, song.releaseDate, song.durationSeconds,
                      song.previewStartSeconds, song.previewDurationSeconds, song.coverURL, song.playCount,
                      song.viewCount, song.audioUrl, song.lyricsVideoUrl, song.hasLyrics);
}

} // namespace tunora

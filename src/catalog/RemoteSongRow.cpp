#include "RemoteSongRow.h"

#include "StrictJsonReader.h"

namespace tunora {

namespace {

std::optional<RemoteSongRow::RelatedLyrics> readRelatedLyrics(const StrictJsonReader &json)
{
    const std::optional<StrictJsonValue> value = json.value("lyrics");
    if (!value)
        return std::nullopt;
    if (value->kind() == StrictJsonValue::Kind::Object)
        return RemoteSongRow::IDRow::fromJson(value->toObject());
    if (value->kind() == StrictJsonValue::Kind::Array)
        return value->toList<RemoteSongRow::IDRow>();
    value->fail(QStringLiteral("expected a lyrics row or a list of them"));
}

bool hasAny(const std::optional<RemoteSongRow::RelatedLyrics> &lyrics)
{
    if (!lyrics)
        return false;
    const auto *many = std::get_if<QList<RemoteSongRow::IDRow>>(&*lyrics);
    return !many || !many->isEmpty();
}

std::optional<QUrl> addressOf(const std::optional<QString> &text)
{
    return text ? StrictJsonValue::addressFromText(*text) : std::nullopt;
}

} // namespace

RemoteSongRow::IDRow RemoteSongRow::IDRow::fromJson(const StrictJsonReader &json)
{
    return IDRow{json.required<QString>("id")};
}

RemoteSongRow RemoteSongRow::fromJson(const StrictJsonReader &json)
{
    return RemoteSongRow{
        .id = json.required<QString>("id"),
        .slug = json.required<QString>("slug"),
        .title = json.required<QString>("title"),
        .artistId = json.optional<QString>("artistId"),
        .album = json.optional<QString>("album"),
        .primaryGenre = json.optional<QString>("primaryGenre"),
        .secondaryGenre = json.optional<QString>("secondaryGenre"),
        .releaseDate = json.optional<QString>("releaseDate"),
        .duration = json.optional<double>("duration"),
        .previewStartSeconds = json.optional<double>("previewStartSeconds"),
        .previewDurationSeconds = json.optional<double>("previewDurationSeconds"),
        .coverUrl = json.optional<QString>("coverUrl"),
        .audioUrl = json.optional<QString>("audioUrl"),
        .playCount = json.optional<qint64>("playCount"),
        .viewCount = json.optional<qint64>("viewCount"),
        .artist = json.optional<ArtistSummary>("artist"),
        .lyrics = readRelatedLyrics(json),
        .lyricsVideoUrl = json.optional<QString>("lyricsVideoUrl"),
    };
}

Song RemoteSongRow::toSong() const &
{
    return RemoteSongRow(*this).toSong();
}

Song RemoteSongRow::toSong() &&
{
    return Song{
        .id = std::move(id),
        .slug = std::move(slug),
        .title = std::move(title),
        .artistID = std::move(artistId),
        .artist = std::move(artist),
        .album = std::move(album),
        .primaryGenre = std::move(primaryGenre),
        .secondaryGenre = std::move(secondaryGenre),
        .releaseDate = std::move(releaseDate),
        .durationSeconds = duration,
        .previewStartSeconds = previewStartSeconds,
        .previewDurationSeconds = previewDurationSeconds,
        .coverURL = addressOf(coverUrl),
        .playCount = playCount.value_or(0),
        .viewCount = viewCount.value_or(0),
        .audioUrl = std::move(audioUrl),
        .lyricsVideoUrl = std::move(lyricsVideoUrl),
        .hasLyrics = hasAny(lyrics),
    };
}

} // namespace tunora

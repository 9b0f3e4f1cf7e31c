/*
 * Reads the search worker's JSON into plain records and turns song and artist records into the
 * catalogue's own Song and Artist. The answer's fromJson() asks the reader for whole lists of
 * records, and each nested record names the keys it needs in a fromJson() of its own. Conversion
 * is a separate, later step that the caller asks for on a single record. It moves the strings out,
 * so a record can be converted once and is spent afterwards.
 */
#include "WorkerSearchResponse.h"

#include "StrictJsonReader.h"

namespace tunora {

WorkerSearchResponse::TopResult WorkerSearchResponse::TopResult::fromJson(const StrictJsonReader &json)
{
    return TopResult{json.required<QString>("entityType"), json.required<QString>("id")};
}

WorkerSearchResponse::SongArtist WorkerSearchResponse::SongArtist::fromJson(const StrictJsonReader &json)
{
    return SongArtist{
        .id = json.optional<QString>("id"),
        .name = json.required<QString>("name"),
        .slug = json.required<QString>("slug"),
    };
}

WorkerSearchResponse::SongResult WorkerSearchResponse::SongResult::fromJson(const StrictJsonReader &json)
{
    return SongResult{
        .id = json.required<QString>("id"),
        .slug = json.required<QString>("slug"),
        .title = json.required<QString>("title"),
        .coverUrl = json.optional<QString>("coverUrl"),
        .videoUrl = json.optional<QString>("videoUrl"),
        .audioUrl = json.optional<QString>("audioUrl"),
        .primaryGenre = json.optional<QString>("primaryGenre"),
        .secondaryGenre = json.optional<QString>("secondaryGenre"),
        .playCount = json.optional<qint64>("playCount"),
        .viewCount = json.optional<qint64>("viewCount"),
        .artist = json.optional<SongArtist>("artist"),
    };
}

// The && lets this run only on a record that is given up, as in std::move(result).toSong().
Song WorkerSearchResponse::SongResult::toSong() &&
{
    // A missing count becomes 0, and a missing cover address skips the conversion and leaves
    // coverURL empty. hasLyrics starts as false because the record has no key that tells of
    // lyrics.
    Song song{
        .id = std::move(id),
        .slug = std::move(slug),
        .title = std::move(title),
        .primaryGenre = std::move(primaryGenre),
        .secondaryGenre = std::move(secondaryGenre),
        .coverURL = coverUrl ? StrictJsonValue::addressFromText(*coverUrl) : std::nullopt,
        .playCount = playCount.value_or(0),
        .viewCount = viewCount.value_or(0),
        .audioUrl = std::move(audioUrl),
        .lyricsVideoUrl = std::move(videoUrl),
        .hasLyrics = false,
    };
    // artistID keeps only a real id. For an artist with the slug "ann-lee" and no id, artistID
    // stays empty while the summary's id is "ann-lee".
    if (artist) {
        song.artistID = artist->id;
        // An artist without an id is still keyed: by its slug.
        song.artist = ArtistSummary{.id = artist->id ? artist->id : artist->slug, .name = artist->name,
                                    .slug = artist->slug};
    }
    return song;
}

WorkerSearchResponse::ArtistResult WorkerSearchResponse::ArtistResult::fromJson(const StrictJsonReader &json)
{
    return ArtistResult{
        .id = json.required<QString>("id"),
        .slug = json.required<QString>("slug"),
        .name = json.required<QString>("name"),
        .bio = json.optional<QString>("bio"),
        .imageUrl = json.optional<QString>("imageUrl"),
        .genres = json.optional<QStringList>("genres"),
        .languages = json.optional<QStringList>("languages"),
    };
}

// Spends the record, like toSong(). Missing genres or languages become empty lists, so an Artist
// does not show whether the worker left them out or sent none.
Artist WorkerSearchResponse::ArtistResult::toArtist() &&
{
    return Artist{
        .id = std::move(id),
        .name = std::move(name),
        .slug = std::move(slug),
        .bio = std::move(bio),
        .avatarURL = imageUrl ? StrictJsonValue::addressFromText(*imageUrl) : std::nullopt,
        .genres = std::move(genres).value_or(QStringList()),
        .languages = std::move(languages).value_or(QStringList()),
    };
}

WorkerSearchResponse WorkerSearchResponse::fromJson(const StrictJsonReader &json)
{
    // The three result lists are required, so an answer that found nothing still has to carry them
    // as empty lists.
    return WorkerSearchResponse{
        .topResults = json.required<QList<TopResult>>("topResults"),
        .songs = json.required<QList<SongResult>>("songs"),
        .artists = json.required<QList<ArtistResult>>("artists"),
        .correction = json.optional<SearchSuggestion>("correction"),
        .suggestions = json.optional<QList<SearchSuggestion>>("suggestions").value_or(QList<SearchSuggestion>()),
    };
}

} // namespace tunora

/*
 * Converts the library summary between JSON and its nested structs. Reading starts at
 * ProfileSummary::fromJson and goes down through the lists to entries, playlists, songs and
 * artists. A JsonReadError passes up through these levels unless it is caught, which happens in
 * LibrarySongEntry::fromJson and readArtist; elsewhere one bad field fails the whole summary. The
 * writeJson methods mirror the readers key by key, so a renamed key has to change in both.
 */
#include "ProfileSummary.h"

#include "JsonReadError.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

namespace {

using LibrarySong = ProfileSummary::LibrarySong;

// The artist of a compact song: an object, else the first of a list of objects, else none. Never
// fails the song.
std::optional<ArtistSummary> readArtist(const StrictJsonReader &json)
{
    const std::optional<StrictJsonValue> value = json.value("artist");
    if (!value)
        return std::nullopt;
    // The two shapes are tried in separate blocks, so that failing as an object leads on to the
    // list instead of ending the attempt.
    try {
        return value->to<ArtistSummary>();
    } catch (const JsonReadError &) {
    }
    try {
        const QList<ArtistSummary> artists = value->toList<ArtistSummary>();
        // An empty list falls through to the same absent result as a value of neither shape.
        if (!artists.isEmpty())
            return artists.first();
    } catch (const JsonReadError &) {
    }
    return std::nullopt;
}

} // namespace

// Only id and email are required; an account without a name, avatar or Clerk id still reads.
ProfileSummary::ProfileInfo ProfileSummary::ProfileInfo::fromJson(const StrictJsonReader &json)
{
    return ProfileInfo{
        .id = json.required<QString>("id"),
        .clerkUserId = json.optional<QString>("clerk_user_id"),
        .name = json.optional<QString>("name"),
        .email = json.required<QString>("email"),
        .avatarUrl = json.optional<QString>("avatar_url"),
    };
}

void ProfileSummary::ProfileInfo::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("clerk_user_id", clerkUserId);
    json.field("name", name);
    json.field("email", email);
    json.field("avatar_url", avatarUrl);
}

// A missing count fails the read instead of passing for the struct's default of 0, which would
// look like an empty library.
ProfileSummary::LibraryCounts ProfileSummary::LibraryCounts::fromJson(const StrictJsonReader &json)
{
    return LibraryCounts{
        .likes = json.required<qint64>("likes"),
        .saves = json.required<qint64>("saves"),
        .playlists = json.required<qint64>("playlists"),
    };
}

void ProfileSummary::LibraryCounts::writeJson(StrictJsonWriter &json) const
{
    json.field("likes", likes);
    json.field("saves", saves);
    json.field("playlists", playlists);
}

ProfileSummary::LibrarySong ProfileSummary::LibrarySong::fromJson(const StrictJsonReader &json)
{
    return LibrarySong{
        .id = json.required<QString>("id"),
        .title = json.required<QString>("title"),
        .slug = json.required<QString>("slug"),
        .coverUrl = json.optional<QString>("cover_url"),
        .artist = readArtist(json),
    };
}

void ProfileSummary::LibrarySong::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("title", title);
    json.field("slug", slug);
    json.field("cover_url", coverUrl);
    // An artist that was read from a list is written as that one artist; the rest of the list was
    // not kept.
    json.field("artist", artist);
}

ProfileSummary::LibrarySongEntry ProfileSummary::LibrarySongEntry::fromJson(const StrictJsonReader &json)
{
    // Starts from an empty entry and fills in what can be read. No JsonReadError from these fields
    // leaves this method, so one bad entry neither fails the list nor shifts the entries after it.
    LibrarySongEntry entry;
    try {
        // An absent or unreadable date ends as an empty string, which is also what identity()
        // returns when the song is missing too.
        entry.createdAt = json.optional<QString>("created_at").value_or(QString());
    } catch (const JsonReadError &) {
    }
    // Kept apart from the date's block so that a bad date does not cost the entry its song.
    try {
        entry.song = json.optional<LibrarySong>("song");
    } catch (const JsonReadError &) {
    }
    return entry;
}

void ProfileSummary::LibrarySongEntry::writeJson(StrictJsonWriter &json) const
{
    json.field("created_at", createdAt);
    json.field("song", song);
}

QString ProfileSummary::PlaylistItem::identity() const
{
    // The position tells repeats of a song within one playlist apart: song "s1" at positions 0 and
    // 4 gives "0-s1" and "4-s1". Without a song the date takes the place of its id.
    return QString::number(position) + u'-' + (song ? song->id : createdAt);
}

// Nothing is caught here, unlike in LibrarySongEntry: an absent song is accepted, but an
// unreadable one fails the playlist and with it the summary.
ProfileSummary::PlaylistItem ProfileSummary::PlaylistItem::fromJson(const StrictJsonReader &json)
{
    return PlaylistItem{
        .position = json.required<qint64>("position"),
        .createdAt = json.required<QString>("created_at"),
        .song = json.optional<LibrarySong>("song"),
    };
}

void ProfileSummary::PlaylistItem::writeJson(StrictJsonWriter &json) const
{
    json.field("position", position);
    json.field("created_at", createdAt);
    json.field("song", song);
}

// A missing is_public fails the read, so a playlist is never taken for private just because the
// struct's default is false.
ProfileSummary::PlaylistSummary ProfileSummary::PlaylistSummary::fromJson(const StrictJsonReader &json)
{
    return PlaylistSummary{
        .id = json.required<QString>("id"),
        .name = json.required<QString>("name"),
        .description = json.optional<QString>("description"),
        .isPublic = json.required<bool>("is_public"),
        .createdAt = json.required<QString>("created_at"),
        .updatedAt = json.required<QString>("updated_at"),
        .items = json.optional<QList<PlaylistItem>>("items"),
    };
}

void ProfileSummary::PlaylistSummary::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("name", name);
    json.field("description", description);
    json.field("is_public", isPublic);
    json.field("created_at", createdAt);
    json.field("updated_at", updatedAt);
    json.field("items", items);
}

ProfileSummary ProfileSummary::fromJson(const StrictJsonReader &json)
{
    return ProfileSummary{
        .profile = json.required<ProfileInfo>("profile"),
        .counts = json.required<LibraryCounts>("counts"),
        .likedSongs = json.required<QList<LibrarySongEntry>>("likedSongs"),
        .savedSongs = json.required<QList<LibrarySongEntry>>("savedSongs"),
        .playlists = json.required<QList<PlaylistSummary>>("playlists"),
    };
}

void ProfileSummary::writeJson(StrictJsonWriter &json) const
{
    json.field("profile", profile);
    json.field("counts", counts);
    // The song lists use camel case at this level, while the nested structs use snake case;
    // fromJson expects the same mix.
    json.field("likedSongs", likedSongs);
    json.field("savedSongs", savedSongs);
    json.field("playlists", playlists);
}

} // namespace tunora

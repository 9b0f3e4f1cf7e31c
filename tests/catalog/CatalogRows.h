#pragma once

#include "Artist.h"
#include "Song.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace tunora::test {

// Rows as the data API sends them and the records they map to, for answers scripted in tests.
inline const QString songSelect = "id,slug,title,artist_id,album,primary_genre,secondary_genre,release_date,duration,"
                           "preview_start_seconds,preview_duration_seconds,audio_url,lyrics_video_url,cover_url,"
                           "play_count,view_count,artist:artists!songs_artist_id_fkey(id,name,slug),lyrics(id)";
inline const QString artistSelect = "id,name,slug,bio,avatar_url,genres,languages,social_links";

inline QByteArray songRow(const QByteArray &id, const QByteArray &members = {})
{
    QByteArray row = "{\"id\":\"" + id + "\",\"slug\":\"slug-" + id + "\",\"title\":\"Title " + id + '"';
    if (!members.isEmpty())
        row += ',' + members;
    return row + '}';
}

inline Song song(const QString &id)
{
    return Song{.id = id, .slug = "slug-" + id, .title = "Title " + id};
}

// A song with every field set, as the tests' rows describe Meddy's "Umutima"; a test changes what
// its own rows say otherwise.
inline Song umutima()
{
    return Song{
        .id = "s1",
        .slug = "umutima",
        .title = "Umutima",
        .artistID = "a1",
        .artist = ArtistSummary{.id = "a1", .name = "Meddy", .slug = "meddy"},
        .album = "Ubuntu",
        .primaryGenre = "Afrobeat",
        .secondaryGenre = "Gospel",
        .releaseDate = "2024-03-01",
        .durationSeconds = 215.5,
        .previewStartSeconds = 30,
        .previewDurationSeconds = 29.5,
        .coverURL = QUrl("https://res.cloudinary.com/demo/image/upload/v1/covers/s1.jpg"),
        .playCount = 9007199254740993,
        .viewCount = 12,
        .audioUrl = "https://cdn.example.org/s1.mp3",
        .lyricsVideoUrl = "https://www.youtube.com/watch?v=abc",
        .hasLyrics = true,
    };
}

inline QByteArray artistRow(const QByteArray &id)
{
    return "{\"id\":\"" + id + "\",\"name\":\"Name " + id + "\",\"slug\":\"slug-" + id + "\"}";
}

inline Artist artist(const QString &id)
{
    return Artist{.id = id, .name = "Name " + id, .slug = "slug-" + id};
}

inline QByteArray list(const QList<QByteArray> &rows)
{
    return '[' + rows.join(',') + ']';
}

} // namespace tunora::test

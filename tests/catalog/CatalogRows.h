#pragma once

#include "Artist.h"
#include "Song.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

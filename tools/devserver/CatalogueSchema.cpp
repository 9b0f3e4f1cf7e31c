/*
 * Describes the catalogue's tables in two forms: metadata with names, types, relations and row
 * rules, and SQL statements that create tables. CatalogueDatabase runs the statements first and
 * then walks the metadata to copy rows, so a copied table needs the same column names in both.
 * Lookups return pointers into the metadata, or null for an unknown name.
 */
#include "CatalogueSchema.h"

namespace tunora::devserver {

// Matches the exact name, case included. The pointer leads into this TableInfo's own list, so it
// is valid only while that object lives unchanged.
const ColumnInfo *TableInfo::column(const QString &name) const
{
    for (const auto &column : columns) {
        if (column.name == name)
            return &column;
    }
    return nullptr;
}

// The list is built on first use and kept until the program ends, so pointers into it can be held
// freely.
const QList<TableInfo> &CatalogueSchema::tables()
{
    using enum ColumnType;
    // Each entry follows the field order of TableInfo, and fields left off at the end keep their
    // defaults. A foreign key can appear from both sides: songs finds lyrics by id = song_id as a
    // list, and lyrics finds its song by song_id = id as one object. In the created tables, Json
    // columns are TEXT and Boolean ones INTEGER.
    static const QList<TableInfo> all{
        {"artists",
         {{"id", Text}, {"name", Text}, {"slug", Text}, {"bio", Text}, {"avatar_url", Text},
          {"genres", Json}, {"languages", Json}, {"social_links", Json}},
         {},
         {}},
        {"songs",
         {{"id", Text}, {"slug", Text}, {"title", Text}, {"artist_id", Text}, {"album", Text},
          {"primary_genre", Text}, {"secondary_genre", Text}, {"release_date", Text},
          {"duration", Number}, {"preview_start_seconds", Number}, {"preview_duration_seconds", Number},
          {"audio_url", Text}, {"lyrics_video_url", Text}, {"cover_url", Text},
          {"play_count", Integer}, {"view_count", Integer}, {"publication_status", Text}},
         {{"artists", "songs_artist_id_fkey", "artist_id", "id", false},
          {"lyrics", "lyrics_song_id_fkey", "id", "song_id", true}},
         // songs reach artists directly and through track_artists.
         {"artists"},
         "\"publication_status\" = 'published'"},
        {"lyrics",
         {{"id", Text}, {"song_id", Text}, {"plain_text", Text}, {"content", Json}},
         {{"songs", "lyrics_song_id_fkey", "song_id", "id", false}},
         {}},
        {"track_artists",
         {{"track_id", Text}, {"artist_id", Text}, {"role", Text}},
         {{"songs", "track_artists_track_id_fkey", "track_id", "id", false},
          {"artists", "track_artists_artist_id_fkey", "artist_id", "id", false}},
         {}},
        {"news_articles",
         {{"id", Text}, {"title", Text}, {"slug", Text}, {"excerpt", Text}, {"content", Text},
          {"category", Text}, {"badge_label", Text}, {"badge_url", Text}, {"image_url", Text},
          {"author_name", Text}, {"views_count", Integer}, {"comments_count", Integer},
          {"likes_count", Integer}, {"published", Boolean}, {"published_at", Text}},
         {},
         {},
         QString(),
         true},
        // The app selects neither the end date, the start and end times nor the map link; they are
        // here so that a select naming them is answered as the hosted table answers it.
        {"events",
         {{"id", Text}, {"title", Text}, {"slug", Text}, {"event_date", Text}, {"end_date", Text},
          {"event_time", Text}, {"start_time", Text}, {"end_time", Text}, {"venue", Text}, {"address", Text},
          {"venue_map_url", Text}, {"image_url", Text}, {"cta_type", Text}, {"cta_url", Text},
          {"published", Boolean}},
         {},
         {},
         // Unpublished events are never served, whatever a client filters.
         "\"published\" = 1",
         true},
    };
    return all;
}

// Callers must check for null before they use the result, since a name that is not listed is no
// error here.
const TableInfo *CatalogueSchema::table(const QString &name)
{
    for (const auto &table : tables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Each table comes after those it refers to, and the indexes come last because an index needs its
// table. The primary key of track_artists starts with track_id, so finding rows by artist_id needs
// the index of its own.
QStringList CatalogueSchema::createStatements()
{
    return {
        "CREATE TABLE artists (id TEXT PRIMARY KEY, name TEXT NOT NULL, slug TEXT NOT NULL UNIQUE, "
        "bio TEXT, avatar_url TEXT, genres TEXT NOT NULL DEFAULT '[]', "
        "languages TEXT NOT NULL DEFAULT '[]', social_links TEXT)",
        "CREATE TABLE songs (id TEXT PRIMARY KEY, slug TEXT NOT NULL UNIQUE, title TEXT NOT NULL, "
        "artist_id TEXT REFERENCES artists(id), album TEXT, primary_genre TEXT, secondary_genre TEXT, "
        "release_date TEXT, duration REAL, preview_start_seconds REAL, preview_duration_seconds REAL, "
        "audio_url TEXT, lyrics_video_url TEXT, cover_url TEXT, play_count INTEGER NOT NULL DEFAULT 0, "
        "view_count INTEGER NOT NULL DEFAULT 0, publication_status TEXT NOT NULL DEFAULT 'published')",
        "CREATE TABLE lyrics (id TEXT PRIMARY KEY, song_id TEXT NOT NULL REFERENCES songs(id), "
        "plain_text TEXT, content TEXT)",
        "CREATE TABLE track_artists (track_id TEXT NOT NULL REFERENCES songs(id), "
        "artist_id TEXT NOT NULL REFERENCES artists(id), role TEXT NOT NULL, "
        "PRIMARY KEY (track_id, artist_id))",
        "CREATE TABLE events (id TEXT PRIMARY KEY, title TEXT NOT NULL, slug TEXT, event_date TEXT NOT NULL, "
        "end_date TEXT, event_time TEXT, start_time TEXT, end_time TEXT, venue TEXT, address TEXT, "
        "venue_map_url TEXT, image_url TEXT, cta_type TEXT, cta_url TEXT, published INTEGER)",
        "CREATE INDEX lyrics_song_id ON lyrics(song_id)",
        "CREATE INDEX track_artists_artist_id ON track_artists(artist_id)",
    };
}

// The quotes keep a name from being read as an SQL keyword. A quote inside the name is not
// doubled, so names must contain none.
QString CatalogueSchema::quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace tunora::devserver

/*
 * Loads a generated catalogue into an in-memory SQLite database and answers reads and count
 * updates from that copy. The constructor works in a fixed order: create the tables, attach the
 * file, copy, drop withheld songs, detach, then prefix the media paths. seedEvents() is a separate
 * step that relies on the tables and the media base left by the constructor. The methods share one
 * named Qt connection, which the destructor closes and removes, so counts and seeded events end
 * with the object.
 */
#include "CatalogueDatabase.h"

#include "CatalogueSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

namespace tunora::devserver {

namespace {

// Turns a failed query into an exception whose text starts with what was being done, so callers
// need no check of their own.
void execute(QSqlQuery &query, const QString &what)
{
    if (!query.exec())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(what, query.lastError().text()).toStdString());
}

// Keeps SQL NULL apart from empty text: NULL gives nullopt, '' gives an optional that holds an
// empty string.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<double> optionalNumber(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// Reads a JSON array stored as text. Entries that are not strings are dropped, so ["pop", 3] gives
// one item, and text that does not parse as an array gives an empty list.
QStringList textList(const QVariant &value)
{
    QStringList list;
    for (const QJsonValue &entry : QJsonDocument::fromJson(value.toString().toUtf8()).array()) {
        if (entry.isString())
            list.append(entry.toString());
    }
    return list;
}

} // namespace

// The random connection name keeps instances apart: Qt holds connections in one registry by name,
// and a repeated name would replace the earlier connection.
CatalogueDatabase::CatalogueDatabase(const QString &cataloguePath, const QUrl &origin, Songs songs)
    : m_connectionName(QStringLiteral("catalogue-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!QFileInfo(cataloguePath).isFile())
        throw std::runtime_error(QStringLiteral("No catalogue at %1").arg(cataloguePath).toStdString());

    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(QStringLiteral(":memory:"));
    // Lets SQLite read the file URI in the ATTACH below; without it, ?mode=ro would be taken as
    // part of a file name.
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!database.open())
        throw std::runtime_error(database.lastError().text().toStdString());

    QSqlQuery query(database);
    for (const QString &statement : CatalogueSchema::createStatements()) {
        query.prepare(statement);
        execute(query, QStringLiteral("Creating the catalogue"));
    }
    // Read-only, so that no server ever changes what the generator wrote.
    const QString uri = QUrl::fromLocalFile(QFileInfo(cataloguePath).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=ro");
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS generated"));
    query.addBindValue(uri);
    execute(query, QStringLiteral("Opening %1").arg(cataloguePath));
    for (const TableInfo &table : CatalogueSchema::tables()) {
        if (table.seededAtStart)
            continue;
        QStringList columns;
        for (const ColumnInfo &column : table.columns)
            columns.append(CatalogueSchema::quoted(column.name));
        const QString list = columns.join(QStringLiteral(", "));
        // Naming the columns on both sides makes the copy independent of their order in the file.
        // Inserting by rowid keeps the file's row order, in which publishedSongs() and artists()
        // return their records.
        query.prepare(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM generated.%1 ORDER BY rowid")
                          .arg(CatalogueSchema::quoted(table.name), list));
        execute(query, QStringLiteral("Copying %1").arg(table.name));
    }
    if (songs == Songs::Playable) {
        // The faulty ids come from the attached file, since audio_faults is not among the copied
        // tables, so this block must run before the DETACH. The slugs are collected before the
        // deletes remove the songs that hold them.
        const QString faulty = QStringLiteral("SELECT song_id FROM generated.audio_faults");
        query.prepare(QStringLiteral("SELECT slug FROM main.songs WHERE id IN (%1)").arg(faulty));
        execute(query, QStringLiteral("Reading the songs made to fail"));
        while (query.next())
            m_withheldSlugs.insert(query.value(0).toString());
        // Lyrics and credits go before the songs they refer to, so at no step does a row point at
        // a song already deleted.
        for (const auto &[table, column] : {std::pair{"lyrics", "song_id"}, {"track_artists", "track_id"}, {"songs", "id"}}) {
            query.prepare(QStringLiteral("DELETE FROM main.%1 WHERE %2 IN (%3)")
                              .arg(QLatin1String(table), QLatin1String(column), faulty));
            execute(query, QStringLiteral("Leaving out the songs made to fail"));
        }
    }
    query.prepare(QStringLiteral("DETACH DATABASE generated"));
    execute(query, QStringLiteral("Closing %1").arg(cataloguePath));

    m_mediaBase = origin.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + QLatin1Char('/');
    const QString &base = m_mediaBase;
    // Only values that start with media/ change; NULL and full addresses stay as they are.
    // media/audio/7.mp3 becomes the origin, a slash and that same path.
    for (const auto &[table, column] : {std::pair{"songs", "audio_url"}, {"songs", "cover_url"}, {"songs", "lyrics_video_url"},
                                         {"artists", "avatar_url"}}) {
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? || %2 WHERE %2 LIKE 'media/%'")
                          .arg(CatalogueSchema::quoted(QLatin1String(table)), CatalogueSchema::quoted(QLatin1String(column))));
        query.addBindValue(base);
        execute(query, QStringLiteral("Addressing the media"));
    }
}

// Adds one row per array entry through a single prepared insert. Existing rows are kept, so
// seeding the same ids twice fails on the primary key.
void CatalogueDatabase::seedEvents(const QString &seedPath, const QDate &today)
{
    QFile file(seedPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("No events seed at %1").arg(seedPath).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw std::runtime_error(QStringLiteral("%1 is no list of events").arg(seedPath).toStdString());

    QSqlQuery insert(connection());
    insert.prepare(QStringLiteral(
        "INSERT INTO events (id, title, slug, event_date, end_date, event_time, start_time, end_time, venue, address, "
        "venue_map_url, image_url, cta_type, cta_url, published) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A key that is missing or not a string becomes a typed SQL NULL, not empty text.
    const auto text = [](const QJsonObject &entry, const char *key) {
        const QJsonValue value = entry.value(QLatin1String(key));
        return value.isString() ? QVariant(value.toString()) : QVariant(QMetaType(QMetaType::QString));
    };
    // Turns a day offset into a date: 3 counted from the 30th of a 31-day month gives the 2nd of
    // the next. The suffix, such as a time part, is appended unchanged. Without a numeric offset
    // the result is NULL, which the NOT NULL event_date column refuses, so such an event stops the
    // seeding.
    const auto day = [&today](const QJsonValue &offset, const QJsonValue &suffix) {
        if (!offset.isDouble())
            return QVariant(QMetaType(QMetaType::QString));
        return QVariant(today.addDays(offset.toInt()).toString(QStringLiteral("yyyy-MM-dd")) + suffix.toString());
    };
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        QVariant picture = text(entry, "image_url");
        if (picture.toString().startsWith(u"media/")) {
            // The hosted table holds some addresses with blanks around them.
            const QString padding = entry.value(QLatin1String("picture_padded")).toBool() ? QStringLiteral("  ") : QString();
            picture = padding + m_mediaBase + picture.toString() + padding;
        }
        const QJsonValue ctaUrl = entry.value(QLatin1String("cta_url"));
        const QJsonValue published = entry.value(QLatin1String("published"));
        // Values are bound by position, so these calls must keep the order of the column list in
        // the INSERT.
        insert.addBindValue(entry.value(QLatin1String("id")).toString());
        insert.addBindValue(entry.value(QLatin1String("title")).toString());
        insert.addBindValue(text(entry, "slug"));
        insert.addBindValue(day(entry.value(QLatin1String("day")), entry.value(QLatin1String("time_part"))));
        insert.addBindValue(day(entry.value(QLatin1String("end_day")), QJsonValue()));
        insert.addBindValue(text(entry, "event_time"));
        insert.addBindValue(text(entry, "start_time"));
        insert.addBindValue(text(entry, "end_time"));
        insert.addBindValue(text(entry, "venue"));
        insert.addBindValue(text(entry, "address"));
        insert.addBindValue(text(entry, "venue_map_url"));
        insert.addBindValue(picture);
        insert.addBindValue(text(entry, "cta_type"));
        // A link may be sent as a JSON object; the column holds its text.
        insert.addBindValue(ctaUrl.isObject()
                                ? QVariant(QString::fromUtf8(QJsonDocument(ctaUrl.toObject()).toJson(QJsonDocument::Compact)))
                                : text(entry, "cta_url"));
        // A missing flag is stored as NULL, which the events row rule (published = 1) does not
        // match, just as it does not match 0.
        insert.addBindValue(published.isBool() ? QVariant(published.toBool() ? 1 : 0) : QVariant(QMetaType(QMetaType::Int)));
        execute(insert, QStringLiteral("Seeding the events"));
    }
}

CatalogueDatabase::~CatalogueDatabase()
{
    {
        // The handle must go out of scope before removeDatabase(), because Qt warns that the
        // connection is still in use while a copy exists.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

// The returned handle shares the one connection, and false stops Qt from opening a closed one.
// Callers must let go of the handle, and of queries made on it, before this object is destroyed.
QSqlDatabase CatalogueDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Returns one record per published song. The LEFT JOIN keeps a song without a matching artist,
// leaving its artist name and slug empty, and the lyrics subquery takes the first row, so several
// lyrics do not repeat a song.
QList<SongRecord> CatalogueDatabase::publishedSongs() const
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT s.id, s.slug, s.title, s.artist_id, a.name, a.slug, s.album, s.primary_genre, s.secondary_genre, "
        "s.release_date, s.duration, s.preview_start_seconds, s.preview_duration_seconds, s.audio_url, s.cover_url, "
        "s.lyrics_video_url, s.play_count, s.view_count, "
        "(SELECT l.plain_text FROM lyrics l WHERE l.song_id = s.id ORDER BY l.rowid LIMIT 1) "
        "FROM songs s LEFT JOIN artists a ON a.id = s.artist_id "
        "WHERE s.publication_status = 'published' ORDER BY s.rowid"));
    execute(query, QStringLiteral("Reading the songs"));
    QList<SongRecord> songs;
    while (query.next()) {
        SongRecord song;
        // The indexes follow the select list above, so a column inserted there shifts those after
        // it.
        song.id = query.value(0).toString();
        song.slug = query.value(1).toString();
        song.title = query.value(2).toString();
        song.artistId = query.value(3).toString();
        song.artistName = query.value(4).toString();
        song.artistSlug = query.value(5).toString();
        song.album = optionalText(query.value(6));
        song.primaryGenre = optionalText(query.value(7));
        song.secondaryGenre = optionalText(query.value(8));
        song.releaseDate = optionalText(query.value(9));
        song.duration = optionalNumber(query.value(10));
        song.previewStartSeconds = optionalNumber(query.value(11));
        song.previewDurationSeconds = optionalNumber(query.value(12));
        song.audioUrl = optionalText(query.value(13));
        song.coverUrl = optionalText(query.value(14));
        song.lyricsVideoUrl = optionalText(query.value(15));
        song.playCount = query.value(16).toLongLong();
        song.viewCount = query.value(17).toLongLong();
        song.lyricsText = query.value(18).toString();
        songs.append(song);
    }
    return songs;
}

// There is no publication filter here, so an artist without any published song is returned too.
QList<ArtistRecord> CatalogueDatabase::artists() const
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, slug, name, bio, avatar_url, genres, languages FROM artists ORDER BY rowid"));
    execute(query, QStringLiteral("Reading the artists"));
    QList<ArtistRecord> artists;
    while (query.next()) {
        ArtistRecord artist;
        artist.id = query.value(0).toString();
        artist.slug = query.value(1).toString();
        artist.name = query.value(2).toString();
        artist.bio = optionalText(query.value(3));
        artist.avatarUrl = optionalText(query.value(4));
        artist.genres = textList(query.value(5));
        artist.languages = textList(query.value(6));
        artists.append(artist);
    }
    return artists;
}

// Gives false both for an unknown id and for a song in another publication status.
bool CatalogueDatabase::isPublishedSong(const QString &songId) const
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT 1 FROM songs WHERE id = ? AND publication_status = 'published'"));
    query.addBindValue(songId);
    execute(query, QStringLiteral("Looking up a song"));
    return query.next();
}

// Adds one inside the UPDATE itself, so no count is read first and written back. Publication
// status plays no part: a song that isPublishedSong() rejects is still counted if its id exists.
bool CatalogueDatabase::incrementCount(const QString &songId, bool play)
{
    QSqlQuery query(connection());
    query.prepare(play ? QStringLiteral("UPDATE songs SET play_count = play_count + 1 WHERE id = ?")
                       : QStringLiteral("UPDATE songs SET view_count = view_count + 1 WHERE id = ?"));
    query.addBindValue(songId);
    execute(query, QStringLiteral("Counting a play"));
    return query.numRowsAffected() > 0;
}

} // namespace tunora::devserver

#include "CatalogueDatabase.h"

#include "CatalogueSchema.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

namespace tunora::devserver {

namespace {

void execute(QSqlQuery &query, const QString &what)
{
    if (!query.exec())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(what, query.lastError().text()).toStdString());
}

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

std::optional<double> optionalNumber(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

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

CatalogueDatabase::CatalogueDatabase(const QString &cataloguePath, const QUrl &origin)
    : m_connectionName(QStringLiteral("catalogue-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!QFileInfo(cataloguePath).isFile())
        throw std::runtime_error(QStringLiteral("No catalogue at %1").arg(cataloguePath).toStdString());

    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(QStringLiteral(":memory:"));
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
        QStringList columns;
        for (const ColumnInfo &column : table.columns)
            columns.append(CatalogueSchema::quoted(column.name));
        const QString list = columns.join(QStringLiteral(", "));
        query.prepare(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM generated.%1 ORDER BY rowid")
                          .arg(CatalogueSchema::quoted(table.name), list));
        execute(query, QStringLiteral("Copying %1").arg(table.name));
    }
    query.prepare(QStringLiteral("DETACH DATABASE generated"));
    execute(query, QStringLiteral("Closing %1").arg(cataloguePath));

    const QString base = origin.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + QLatin1Char('/');
    for (const auto &[table, column] : {std::pair{"songs", "audio_url"}, {"songs", "cover_url"}, {"songs", "lyrics_video_url"},
                                         {"artists", "avatar_url"}}) {
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? || %2 WHERE %2 LIKE 'media/%'")
                          .arg(CatalogueSchema::quoted(QLatin1String(table)), CatalogueSchema::quoted(QLatin1String(column))));
        query.addBindValue(base);
        execute(query, QStringLiteral("Addressing the media"));
    }
}

CatalogueDatabase::~CatalogueDatabase()
{
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase CatalogueDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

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

bool CatalogueDatabase::isPublishedSong(const QString &songId) const
{
    QSqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT 1 FROM songs WHERE id = ? AND publication_status = 'published'"));
    query.addBindValue(songId);
    execute(query, QStringLiteral("Looking up a song"));
    return query.next();
}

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

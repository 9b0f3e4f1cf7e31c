/*
 * Builds the catalogue database in a side file and then puts it in place of the old one. write
 * opens a named SQLite connection on the .part file, and fill creates the tables and inserts
 * artists, then songs with the rows that refer to them, in one transaction. Measured values come
 * from the rendered map by song id and stay null without an entry. Errors travel as exceptions, so
 * a failure before the final swap leaves the previous catalogue as it was.
 */
#include "CatalogueWriter.h"

#include "CatalogueSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <stdexcept>

namespace tunora::devserver {

namespace {

// Version 5 ids are a hash of this namespace and the slug, so changing it would change the id of
// every lyrics row.
const QUuid lyricsNamespace(QStringLiteral("{0b7f4c52-3e9d-4a61-8f2b-6c1d5e7a9b30}"));

// Binds by position, so the list must match the placeholders of the prepared statement in number
// and order. Running the query makes the next binding start at the first placeholder again, which
// lets one prepared query serve row after row.
void execute(QSqlQuery &query, const QVariantList &values)
{
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<QString>());
}

// A QJsonDocument is built from an array or an object, hence the two branches; any other value,
// such as null, is stored as an empty array.
QString compactJson(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("[]");
}

QString timingDocument(const RenderedSong &song)
{
    QJsonArray lines;
    for (qsizetype i = 0; i < song.lines.size(); ++i) {
        const TimedLine &line = song.lines.at(i);
        lines.append(QJsonObject{{"lineIndex", i}, {"text", line.text}, {"startMs", line.startMs}, {"endMs", line.endMs}});
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"timing", QJsonObject{{"version", 1}, {"lines", lines}}}}).toJson(QJsonDocument::Compact));
}

void fill(QSqlDatabase &database, const DemoSeed &seed, const QHash<QString, RenderedSong> &rendered)
{
    QSqlQuery query(database);
    for (const QString &statement : CatalogueSchema::createStatements()) {
        query.prepare(statement);
        execute(query, {});
    }

    query.prepare(QStringLiteral("INSERT INTO artists (id, name, slug, bio, avatar_url, genres, languages, social_links) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const SeedArtist &artist : seed.artists) {
        execute(query, {artist.id, artist.name, artist.slug, artist.bio,
                        QStringLiteral("media/avatars/%1.jpg").arg(artist.id),
                        compactJson(QJsonArray::fromStringList(artist.genres)),
                        compactJson(QJsonArray::fromStringList(artist.languages)), compactJson(artist.socialLinks)});
    }

    QSqlQuery songs(database);
    songs.prepare(QStringLiteral(
        "INSERT INTO songs (id, slug, title, artist_id, album, primary_genre, secondary_genre, release_date, duration, "
        "preview_start_seconds, preview_duration_seconds, audio_url, lyrics_video_url, cover_url, play_count, "
        "view_count, publication_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A query holds one statement at a time. The song loop alternates between four, so each has
    // its own query, prepared once.
    QSqlQuery lyrics(database);
    lyrics.prepare(QStringLiteral("INSERT INTO lyrics (id, song_id, plain_text, content) VALUES (?, ?, ?, ?)"));
    QSqlQuery credits(database);
    credits.prepare(QStringLiteral("INSERT INTO track_artists (track_id, artist_id, role) VALUES (?, ?, ?)"));
    // Which songs were made to fail, and how: no route serves this table, and the demo's server
    // leaves these songs out (tools/run.sh), while the tests' servers keep them.
    query.prepare(QStringLiteral("CREATE TABLE audio_faults (song_id TEXT PRIMARY KEY REFERENCES songs(id), "
                                 "fault TEXT NOT NULL)"));
    execute(query, {});
    QSqlQuery faults(database);
    faults.prepare(QStringLiteral("INSERT INTO audio_faults (song_id, fault) VALUES (?, ?)"));

    const QVariant nullNumber(QMetaType::fromType<double>());
    const QVariant nullText(QMetaType::fromType<QString>());
    for (const SeedSong &song : seed.songs) {
        const auto found = rendered.constFind(song.id);
        const bool hasAudio = found != rendered.cend();
        // A published song may lack audio only if a fault is named for it; an unpublished one may
        // simply lack it.
        if (song.isPublished() && !hasAudio && song.audioFault.isEmpty())
            throw std::runtime_error(QStringLiteral("No audio for %1").arg(song.slug).toStdString());
        // The three measured columns follow hasAudio alone, while audio_url is also filled for a
        // song without rendered audio whose fault is anything but "none". The file is named after
        // audioSongId if there is one, else after the song's own id.
        execute(songs, {song.id, song.slug, song.title, seed.artist(song.artistSlug).id, orNull(song.album),
                        orNull(song.primaryGenre), orNull(song.secondaryGenre), orNull(song.releaseDate),
                        hasAudio ? QVariant(found->durationSeconds) : nullNumber,
                        hasAudio ? QVariant(found->previewStartSeconds) : nullNumber,
                        hasAudio ? QVariant(found->previewDurationSeconds) : nullNumber,
                        hasAudio || (!song.audioFault.isEmpty() && song.audioFault != u"none")
                            ? QVariant(QStringLiteral("media/audio/%1.mp3").arg(song.audioSongId.value_or(song.id)))
                            : nullText,
                        orNull(song.lyricsVideoUrl), QStringLiteral("media/covers/%1.jpg").arg(song.id), song.playCount, song.viewCount,
                        song.publicationStatus});
        execute(lyrics, {QUuid::createUuidV5(lyricsNamespace, song.slug).toString(QUuid::WithoutBraces), song.id,
                         song.lyrics, hasAudio ? QVariant(timingDocument(*found)) : nullText});
        execute(credits, {song.id, seed.artist(song.artistSlug).id, QStringLiteral("primary")});
        for (const QString &featured : song.featuring)
            execute(credits, {song.id, seed.artist(featured).id, QStringLiteral("featured")});
        if (!song.audioFault.isEmpty())
            execute(faults, {song.id, song.audioFault});
    }
}

} // namespace

void CatalogueWriter::write(const QString &path, const DemoSeed &seed, const QHash<QString, RenderedSong> &rendered)
{
    const QString partial = path + QStringLiteral(".part");
    // A partial file left by an earlier run could already hold audio_faults, and the plain CREATE
    // TABLE would then fail.
    QFile::remove(partial);
    const QString connection = QStringLiteral("catalogue-writer");
    {
        // Declared in an inner scope because removeDatabase needs every object that uses the
        // connection to be gone.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(partial);
        if (!database.open())
            throw std::runtime_error(database.lastError().text().toStdString());
        database.transaction();
        try {
            fill(database, seed, rendered);
        } catch (...) {
            database.rollback();
            database.close();
            throw;
        }
        if (!database.commit())
            throw std::runtime_error(database.lastError().text().toStdString());
        database.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // QFile::rename does not overwrite, so the old file has to go first; by now the new one is
    // committed and closed.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw std::runtime_error(QStringLiteral("Cannot write %1").arg(path).toStdString());
}

} // namespace tunora::devserver

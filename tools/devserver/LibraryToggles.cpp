#include "LibraryToggles.h"

#include "ApiError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace tunora::devserver {

namespace {

QSqlQuery run(const QSqlDatabase &database, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(database);
    if (!query.prepare(statement))
        throw std::runtime_error(query.lastError().text().toStdString());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    return query;
}

QString tableOf(LibraryToggles::SongList list)
{
    return list == LibraryToggles::SongList::Likes ? QStringLiteral("likes") : QStringLiteral("saves");
}

QString flagOf(LibraryToggles::SongList list)
{
    return list == LibraryToggles::SongList::Likes ? QStringLiteral("liked") : QStringLiteral("saved");
}

QString requiredQueryId(const QList<QueryItem> &query, const QString &name)
{
    const std::optional<QString> id = QueryString::value(query, name);
    if (!id || id->isEmpty())
        throw ApiError::service(400, QStringLiteral("%1 is required").arg(name));
    return *id;
}

QString requiredBodyId(const QByteArray &body, const QString &name)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue id = document.object().value(name);
    if (!document.isObject() || !id.isString() || id.toString().isEmpty())
        throw ApiError::service(400, QStringLiteral("The body must be an object with a non-empty string %1").arg(name));
    return id.toString();
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Runs `work` in one transaction: all of it or nothing.
template<typename Work>
auto inTransaction(QSqlDatabase &database, Work work)
{
    if (!database.transaction())
        throw std::runtime_error("Cannot begin a transaction");
    try {
        auto result = work();
        if (!database.commit())
            throw std::runtime_error("Cannot commit");
        return result;
    } catch (...) {
        database.rollback();
        throw;
    }
}

} // namespace

LibraryToggles::LibraryToggles(QSqlDatabase database) : m_database(std::move(database)) {}

QJsonObject LibraryToggles::songState(SongList list, const QString &userId, const QList<QueryItem> &query) const
{
    const QString songId = requiredQueryId(query, QStringLiteral("songId"));
    requirePublishedSong(songId);
    return {{flagOf(list), songHolds(list, userId, songId)}};
}

QJsonObject LibraryToggles::toggleSong(SongList list, const QString &userId, const QByteArray &body)
{
    const QString songId = requiredBodyId(body, QStringLiteral("songId"));
    requirePublishedSong(songId);
    const bool after = inTransaction(m_database, [&] {
        if (songHolds(list, userId, songId)) {
            run(m_database, QStringLiteral("DELETE FROM %1 WHERE user_id = ? AND song_id = ?").arg(tableOf(list)),
                {userId, songId});
            return false;
        }
        run(m_database, QStringLiteral("INSERT INTO %1 (user_id, song_id, created_at) VALUES (?, ?, ?)").arg(tableOf(list)),
            {userId, songId, now()});
        return true;
    });
    return {{flagOf(list), after}};
}

QJsonObject LibraryToggles::followState(const QString &userId, const QList<QueryItem> &query) const
{
    const QString artistId = requiredQueryId(query, QStringLiteral("artistId"));
    requireArtist(artistId);
    return followJson(userId, artistId);
}

QJsonObject LibraryToggles::toggleFollow(const QString &userId, const QByteArray &body)
{
    const QString artistId = requiredBodyId(body, QStringLiteral("artistId"));
    requireArtist(artistId);
    return inTransaction(m_database, [&] {
        if (follows(userId, artistId)) {
            run(m_database, QStringLiteral("DELETE FROM follows WHERE user_id = ? AND artist_id = ?"), {userId, artistId});
        } else {
            run(m_database, QStringLiteral("INSERT INTO follows (user_id, artist_id, created_at) VALUES (?, ?, ?)"),
                {userId, artistId, now()});
        }
        return followJson(userId, artistId);
    });
}

bool LibraryToggles::songHolds(SongList list, const QString &userId, const QString &songId) const
{
    return run(m_database, QStringLiteral("SELECT 1 FROM %1 WHERE user_id = ? AND song_id = ?").arg(tableOf(list)),
               {userId, songId})
        .next();
}

bool LibraryToggles::follows(const QString &userId, const QString &artistId) const
{
    return run(m_database, QStringLiteral("SELECT 1 FROM follows WHERE user_id = ? AND artist_id = ?"),
               {userId, artistId})
        .next();
}

QJsonObject LibraryToggles::followJson(const QString &userId, const QString &artistId) const
{
    QSqlQuery count = run(m_database, QStringLiteral("SELECT COUNT(*) FROM follows WHERE artist_id = ?"), {artistId});
    count.next();
    return {{"following", follows(userId, artistId)}, {"followersCount", count.value(0).toLongLong()}};
}

void LibraryToggles::requirePublishedSong(const QString &songId) const
{
    if (!run(m_database, QStringLiteral("SELECT 1 FROM songs WHERE id = ? AND publication_status = 'published'"),
             {songId})
             .next())
        throw ApiError::service(404, QStringLiteral("Song not found"));
}

void LibraryToggles::requireArtist(const QString &artistId) const
{
    if (!run(m_database, QStringLiteral("SELECT 1 FROM artists WHERE id = ?"), {artistId}).next())
        throw ApiError::service(404, QStringLiteral("Artist not found"));
}

} // namespace tunora::devserver

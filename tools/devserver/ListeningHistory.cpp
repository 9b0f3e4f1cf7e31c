#include "ListeningHistory.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace tunora::devserver {

ListeningHistory::ListeningHistory(QSqlDatabase database) : m_database(std::move(database))
{
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS listening_history ("
                                   "seq INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, "
                                   "song_id TEXT NOT NULL, played_at TEXT NOT NULL)")))
        throw std::runtime_error(query.lastError().text().toStdString());
}

void ListeningHistory::record(const QString &userId, const QString &songId, const QString &playedAt)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO listening_history (user_id, song_id, played_at) VALUES (?, ?, ?)"));
    query.addBindValue(userId);
    query.addBindValue(songId);
    query.addBindValue(playedAt.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODate) : playedAt);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

QStringList ListeningHistory::songs(const QString &userId) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT song_id FROM listening_history WHERE user_id = ? ORDER BY seq"));
    query.addBindValue(userId);
    QStringList songs;
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    while (query.next())
        songs.append(query.value(0).toString());
    return songs;
}

} // namespace tunora::devserver

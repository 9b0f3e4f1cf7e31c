#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tunora::devserver {

// The songs each signed-in user started, as the play reports tell them, in the server's database
// (table listening_history); kept for the life of the server only.
class ListeningHistory {
public:
    // Creates the table in `database`.
    explicit ListeningHistory(QSqlDatabase database);

    // `playedAt` is an ISO 8601 time; now when empty.
    void record(const QString &userId, const QString &songId, const QString &playedAt = {});
    // Oldest first.
    QStringList songs(const QString &userId) const;

private:
    QSqlDatabase m_database;
};

} // namespace tunora::devserver

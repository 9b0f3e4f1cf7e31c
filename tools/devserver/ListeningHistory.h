#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tunora::devserver {

// The songs each signed-in user started, oldest first, as the play reports tell them; kept for
// the life of the server only.
class ListeningHistory {
public:
    void record(const QString &userId, const QString &songId) { m_songs[userId].append(songId); }
    QStringList songs(const QString &userId) const { return m_songs.value(userId); }

private:
    QHash<QString, QStringList> m_songs;
};

} // namespace tunora::devserver

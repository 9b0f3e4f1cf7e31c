#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

namespace tunora::devserver {

// Open realtime sockets per user, shared under a lock: the main thread's gate reads it and takes
// a place at each upgrade, the route's thread gives places back as sockets close.
class RealtimeSocketCounts {
public:
    explicit RealtimeSocketCounts(int perUser) : m_perUser(perUser) {}

    // Takes a place among the user's open sockets, if there is one left.
    bool take(const QString &userId)
    {
        const QMutexLocker locker(&m_mutex);
        int &count = m_counts[userId];
        const bool taken = count < m_perUser;
        count += taken ? 1 : 0;
        if (count == 0)
            m_counts.remove(userId);
        return taken;
    }
    void giveBack(const QString &userId)
    {
        const QMutexLocker locker(&m_mutex);
        if (--m_counts[userId] <= 0)
            m_counts.remove(userId);
    }
    int of(const QString &userId) const
    {
        const QMutexLocker locker(&m_mutex);
        return m_counts.value(userId);
    }

private:
    const int m_perUser;
    mutable QMutex m_mutex;
    QHash<QString, int> m_counts;
};

} // namespace tunora::devserver

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

// Songs whose transfer waits for a slot, in the order they asked for one; at most `slotCount`
// transfers run at once.
class DownloadQueue {
public:
    explicit DownloadQueue(qsizetype slotCount) : m_slotCount(slotCount) {}

    const QStringList &ids() const { return m_ids; }
    // Joins at the back; a song already waiting moves there.
    void append(const QString &songID)
    {
        m_ids.removeAll(songID);
        m_ids.append(songID);
    }
    void remove(const QString &songID) { m_ids.removeAll(songID); }
    // The next song to start while `running` transfers hold slots; none when all are taken.
    std::optional<QString> takeNext(qsizetype running)
    {
        if (m_ids.isEmpty() || running >= m_slotCount)
            return std::nullopt;
        return m_ids.takeFirst();
    }

private:
    qsizetype m_slotCount;
    QStringList m_ids;
};

} // namespace tunora

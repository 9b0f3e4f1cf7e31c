/*
 * Presents the player's live queue as list rows without copying it: rowCount() and data() read the
 * queue at each call, and firstEntry() maps row 0 to a queue index. Queue changes reset the model.
 * A move of the current entry updates two rows in the whole list but resets the upcoming one.
 */
#include "PlayerQueueModel.h"

#include "PlayerControlRules.h"
#include "PlayerController.h"

namespace tunora {

PlayerQueueModel::PlayerQueueModel(PlayerController *player, bool downloadedCovers, Rows rows, QObject *parent)
    : QAbstractListModel(parent), m_player(player), m_downloadedCovers(downloadedCovers), m_rows(rows)
{
    // Without a player the model stays empty for good, since no later call sets one.
    if (!player)
        return;
    m_currentIndex = player->currentIndex();
    connect(player, &PlayerController::queueChanged, this, &PlayerQueueModel::reload);
    connect(player, &PlayerController::currentIndexChanged, this, &PlayerQueueModel::currentMoved);
}

int PlayerQueueModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent gives 0. For upcoming rows, 5 entries with current
    // index 1 start at entry 2 and give 3 rows; with index 4 the result is 0.
    return parent.isValid() || !m_player ? 0 : int(std::max<qsizetype>(m_player->queue().size() - firstEntry(), 0));
}

qsizetype PlayerQueueModel::firstEntry() const
{
    // A current index of -1 gives 0, so the whole queue counts as upcoming.
    return m_rows == Rows::upcoming && m_player ? std::max<qsizetype>(m_player->currentIndex() + 1, 0) : 0;
}

QVariant PlayerQueueModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and rows past the end, which keeps at() below in range.
    if (!m_player || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const PlaybackQueueEntry &entry = m_player->queue().at(firstEntry() + index.row());
    switch (role) {
    case TitleRole: return entry.song.title;
    case ArtistRole: return PlayerControlRules::artistName(entry.song);
    case CoverRole:
        return m_downloadedCovers ? PlayerControlRules::artworkURL(*m_player, entry.song)
                                  : entry.song.coverURL.value_or(QUrl());
    // Always false for upcoming rows, which start after the current entry.
    case IsCurrentRole: return firstEntry() + index.row() == m_player->currentIndex();
    case BadgeRole: return badge(entry.source);
    case EntryIDRole: return entry.id.toString();
    default: return {};
    }
}

QHash<int, QByteArray> PlayerQueueModel::roleNames() const
{
    return {{TitleRole, "title"}, {ArtistRole, "artist"}, {CoverRole, "cover"},
            {IsCurrentRole, "isCurrent"}, {BadgeRole, "badge"}, {EntryIDRole, "entryID"}};
}

QString PlayerQueueModel::badge(const QString &source)
{
    // Must come before the wider test, because "mix_local" also contains "mix".
    if (source == u"mix_local")
        return QStringLiteral("Reasoned");
    if (source.contains(u"mix"))
        return QStringLiteral("Auto Mix");
    return {};
}

void PlayerQueueModel::reload()
{
    const int before = rowCount();
    beginResetModel();
    // Keeps the remembered index in step, so the next currentMoved() refreshes the right old row.
    m_currentIndex = m_player ? m_player->currentIndex() : -1;
    endResetModel();
    if (before != rowCount())
        Q_EMIT countChanged();
}

void PlayerQueueModel::currentMoved()
{
    // The current index decides where upcoming rows start, so every row shifts when it moves.
    if (m_rows == Rows::upcoming) {
        reload();
        return;
    }
    const qint64 before = m_currentIndex;
    m_currentIndex = m_player ? m_player->currentIndex() : -1;
    // Going from 2 to 3 refreshes rows 2 and 3 for IsCurrentRole only. An index of -1, or one past
    // the end of a shortened queue, is passed over.
    for (qint64 row : {before, m_currentIndex}) {
        if (row >= 0 && row < rowCount())
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {IsCurrentRole});
    }
}

} // namespace tunora

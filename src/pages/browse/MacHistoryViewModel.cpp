#include "MacHistoryViewModel.h"

#include "BrowseCatalogModel.h"
#include "PictureAddress.h"
#include "PlayerController.h"
#include "SongCardListModel.h"
#include "WatchedObject.h"

#include <QSet>

namespace tunora {

int MacHistoryViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MacHistoryViewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case SongRole:
        return row.song;
    case SongIDRole:
        return row.id;
    case RankRole:
        return index.row() + 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> MacHistoryViewModel::roleNames() const
{
    return {{SongRole, "song"}, {SongIDRole, "songID"}, {RankRole, "rank"}};
}

QObject *MacHistoryViewModel::player() const
{
    return m_player;
}

void MacHistoryViewModel::setPlayer(QObject *player)
{
    if (!rewatch(this, m_player, player))
        return;
    if (m_player)
        connect(m_player, &PlayerController::recentlyPlayedChanged, this, &MacHistoryViewModel::update);
    Q_EMIT playerChanged();
    update();
}

void MacHistoryViewModel::playSong(const QString &songID)
{
    if (!m_player)
        return;
    for (const Song &song : m_player->recentlyPlayed()) {
        if (song.id == songID) {
            // A copy: playing records the song, which rewrites the list this loop reads.
            const Song chosen = song;
            playAlone(*m_player, chosen);
            return;
        }
    }
}

void MacHistoryViewModel::update()
{
    QList<Row> wanted;
    QSet<QString> wantedIDs;
    bool unique = true;
    if (m_player) {
        for (const Song &song : m_player->recentlyPlayed()) {
            QVariantMap value = SongCardListModel::cardValue(song);
            value.insert(QStringLiteral("coverURL"), pictureAddressText(song.coverURL));
            unique = unique && !wantedIDs.contains(song.id);
            wantedIDs.insert(song.id);
            wanted.append(Row{song.id, std::move(value)});
        }
    }
    const int before = count();
    QHash<QString, int> rankBefore;
    for (int row = 0; row < count(); ++row)
        rankBefore.insert(m_rows.at(row).id, row);

    // Rows are matched by song id; a list that names a song twice (the player never keeps one
    // twice, but a hand-edited settings file might) cannot be, and is taken whole.
    if (!unique || rankBefore.size() != count()) {
        beginResetModel();
        m_rows = std::move(wanted);
        endResetModel();
        if (count() != before)
            Q_EMIT countChanged();
        return;
    }

    // Songs that left, from the end so that earlier rows keep their places.
    for (int row = count() - 1; row >= 0; --row) {
        if (wantedIDs.contains(m_rows.at(row).id))
            continue;
        int first = row;
        while (first > 0 && !wantedIDs.contains(m_rows.at(first - 1).id))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // Then row by row from the top: keep it, move it up from below, or insert it.
    for (int row = 0; row < wanted.size(); ++row) {
        const QString &id = wanted.at(row).id;
        if (row < count() && m_rows.at(row).id == id)
            continue;
        int from = -1;
        for (int other = row + 1; other < count(); ++other) {
            if (m_rows.at(other).id == id) {
                from = other;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, row);
            m_rows.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_rows.insert(row, wanted.at(row));
            endInsertRows();
        }
    }

    // Now in the wanted order: tell what changed of the songs, and the numbers that moved.
    for (int row = 0; row < count(); ++row) {
        QList<int> roles;
        if (m_rows.at(row).song != wanted.at(row).song) {
            m_rows[row].song = wanted.at(row).song;
            roles.append(SongRole);
        }
        const auto was = rankBefore.constFind(m_rows.at(row).id);
        if (was != rankBefore.cend() && *was != row)
            roles.append(RankRole);
        if (!roles.isEmpty())
            Q_EMIT dataChanged(index(row), index(row), roles);
    }
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace tunora

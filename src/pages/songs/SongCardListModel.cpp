#include "SongCardListModel.h"

#include "CompactCount.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tunora {

int SongCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_songs.size());
}

QVariant SongCardListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Song &song = m_songs.at(index.row());
    switch (role) {
    case SongRole:
        return cardValue(song);
    case SongIDRole:
        return song.id;
    case RecordRole:
        return QVariant::fromValue(song);
    default:
        return {};
    }
}

QHash<int, QByteArray> SongCardListModel::roleNames() const
{
    return {{SongRole, "song"}, {SongIDRole, "songID"}, {RecordRole, "record"}};
}

namespace {

// The runs of `longer` that are not in `shorter` when `shorter` is `longer` with some rows left
// out, as (first row, count) in `longer`'s rows; nullopt when it is not.
std::optional<QList<std::pair<qsizetype, qsizetype>>> leftOutRuns(const QList<Song> &longer, const QList<Song> &shorter)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype kept = 0;
    for (qsizetype row = 0; row < longer.size(); ++row) {
        if (kept < shorter.size() && longer.at(row) == shorter.at(kept)) {
            ++kept;
        } else if (!runs.isEmpty() && runs.last().first + runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    if (kept != shorter.size())
        return std::nullopt;
    return runs;
}

} // namespace

void SongCardListModel::setSongs(QList<Song> songs)
{
    if (songs == m_songs)
        return;
    const qsizetype countBefore = m_songs.size();
    // A narrower or wider filter over the same order removes or inserts rows, so the views keep
    // the delegates of the rows that stay; anything else is a new list.
    if (songs.size() < m_songs.size()) {
        if (const auto removed = leftOutRuns(m_songs, songs)) {
            for (auto run = removed->crbegin(); run != removed->crend(); ++run) {
                beginRemoveRows({}, int(run->first), int(run->first + run->second - 1));
                m_songs.remove(run->first, run->second);
                endRemoveRows();
            }
        }
    } else if (songs.size() > m_songs.size()) {
        if (const auto inserted = leftOutRuns(songs, m_songs)) {
            for (const auto &[first, count] : *inserted) {
                beginInsertRows({}, int(first), int(first + count - 1));
                m_songs.insert(first, count, Song());
                std::copy(songs.cbegin() + first, songs.cbegin() + first + count, m_songs.begin() + first);
                endInsertRows();
            }
        }
    }
    if (songs != m_songs) {
        beginResetModel();
        m_songs = std::move(songs);
        endResetModel();
    }
    if (m_songs.size() != countBefore)
        Q_EMIT countChanged();
}

QVariantMap SongCardListModel::cardValue(const Song &song)
{
    return {
        {QStringLiteral("id"), song.id},
        {QStringLiteral("slug"), song.slug},
        {QStringLiteral("title"), song.title},
        {QStringLiteral("hasArtist"), song.artist.has_value()},
        {QStringLiteral("artistName"), song.artist ? song.artist->name : QString()},
        {QStringLiteral("artistSlug"), song.artist ? song.artist->slug.value_or(QString()) : QString()},
        {QStringLiteral("coverURL"), song.coverURL ? QVariant(*song.coverURL) : QVariant(QString())},
        {QStringLiteral("playCountText"), formatCompactCount(song.playCount)},
        {QStringLiteral("heartCountText"), formatCompactCount(heartFigure(song.playCount, song.viewCount))},
    };
}

} // namespace tunora

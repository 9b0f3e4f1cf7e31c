#include "SongCardListModel.h"

#include "CompactCount.h"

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

void SongCardListModel::setSongs(QList<Song> songs)
{
    if (songs == m_songs)
        return;
    const bool countChanges = songs.size() != m_songs.size();
    beginResetModel();
    m_songs = std::move(songs);
    endResetModel();
    if (countChanges)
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

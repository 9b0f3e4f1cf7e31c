#include "DetailSongListModel.h"

namespace tunora {

int DetailSongListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_songs.size());
}

QVariant DetailSongListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_songs.size() || role != SongRole)
        return {};
    return rowValue(m_songs.at(index.row()));
}

QHash<int, QByteArray> DetailSongListModel::roleNames() const
{
    return {{SongRole, "song"}};
}

void DetailSongListModel::setSongs(QList<Song> songs)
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

QString DetailSongListModel::artistName(const Song &song)
{
    return song.artistDisplayName();
}

QString DetailSongListModel::caption(const Song &song)
{
    if (song.releaseDate)
        return song.releaseDate->left(4);
    return artistName(song);
}

QVariantMap DetailSongListModel::rowValue(const Song &song)
{
    return {{QStringLiteral("id"), song.id},
            {QStringLiteral("slug"), song.slug},
            {QStringLiteral("title"), song.title},
            {QStringLiteral("coverURL"), song.coverURL.value_or(QUrl())},
            {QStringLiteral("artistName"), artistName(song)},
            {QStringLiteral("caption"), caption(song)}};
}

} // namespace tunora

/*
 * Presents the playlists of a profile summary as rows for QML. setSummary is the one place that
 * changes the data: it stores the summary and copies its playlists within a single model reset,
 * then emits summaryChanged. data and playlistAt both count through songCount, so a row and the
 * page opened from it show the same number.
 */
#include "PlaylistsModel.h"

namespace tunora {

int PlaylistsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_playlists.size());
}

QVariant PlaylistsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_playlists.size())
        return {};
    const ProfileSummary::PlaylistSummary &playlist = m_playlists.at(index.row());
    switch (role) {
    case PlaylistIDRole:
        return playlist.id;
    case NameRole:
        return playlist.name;
    case SongCountRole:
        return songCount(playlist);
    case DetailTextRole:
        return detailText(songCount(playlist), playlist.isPublic);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistsModel::roleNames() const
{
    return {{PlaylistIDRole, "playlistID"}, {NameRole, "name"}, {SongCountRole, "songCount"},
            {DetailTextRole, "detailText"}};
}

QVariant PlaylistsModel::summaryValue() const
{
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

void PlaylistsModel::setSummaryValue(const QVariant &value)
{
    // Anything that does not hold a ProfileSummary empties the model.
    setSummary(value.metaType() == QMetaType::fromType<ProfileSummary>() ? std::optional(value.value<ProfileSummary>())
                                                                         : std::nullopt);
}

void PlaylistsModel::setSummary(std::optional<ProfileSummary> summary)
{
    // An equal summary causes no reset, so views keep their delegates and selection.
    if (summary == m_summary)
        return;
    beginResetModel();
    m_summary = std::move(summary);
    m_playlists = m_summary ? m_summary->playlists : QList<ProfileSummary::PlaylistSummary>{};
    endResetModel();
    // Emitted after the reset because count and isEmpty notify through this signal too; a binding
    // that reads them now gets the new rows.
    Q_EMIT summaryChanged();
}

qint64 PlaylistsModel::songCount(const ProfileSummary::PlaylistSummary &playlist)
{
    return playlist.items ? playlist.items->size() : 0;
}

QString PlaylistsModel::detailText(qint64 songCount, bool isPublic)
{
    return QString::number(songCount) + QStringLiteral(" songs \u00b7 ")
        + (isPublic ? QStringLiteral("Public") : QStringLiteral("Private"));
}

QVariantMap PlaylistsModel::playlistAt(int row) const
{
    // The row comes from QML, where -1 often means no current item; it gives an empty map.
    if (row < 0 || row >= m_playlists.size())
        return {};
    const ProfileSummary::PlaylistSummary &playlist = m_playlists.at(row);
    return {{QStringLiteral("name"), playlist.name}, {QStringLiteral("count"), songCount(playlist)}};
}

} // namespace tunora

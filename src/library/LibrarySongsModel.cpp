/*
 * Turns one of the two song lists in a profile summary into rows for QML. setSummary and setList
 * both end in rebuild, which copies the songs that could be read into m_songs within a model
 * reset. data, count and slugAt read that copy and not the summary, so a change of source shows
 * only after rebuild has run and rowsChanged has gone out.
 */
#include "LibrarySongsModel.h"

#include "StrictJsonValue.h"

namespace tunora {

int LibrarySongsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_songs.size());
}

QVariant LibrarySongsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_songs.size())
        return {};
    const ProfileSummary::LibrarySong &song = m_songs.at(index.row());
    switch (role) {
    case SongIDRole:
        return song.id;
    case SlugRole:
        return song.slug;
    case TitleRole:
        return song.title;
    case ArtistNameRole:
        return song.artist ? song.artist->name : QString();
    case CoverURLRole: {
        const std::optional<QUrl> cover = song.coverUrl ? StrictJsonValue::addressFromText(*song.coverUrl) : std::nullopt;
        return cover ? *cover : QUrl();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LibrarySongsModel::roleNames() const
{
    return {{SongIDRole, "songID"}, {SlugRole, "slug"}, {TitleRole, "title"}, {ArtistNameRole, "artistName"},
            {CoverURLRole, "coverURL"}};
}

QVariant LibrarySongsModel::summaryValue() const
{
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

void LibrarySongsModel::setSummaryValue(const QVariant &value)
{
    // A value of any other type, such as undefined from QML, clears the summary instead of being
    // converted.
    setSummary(value.metaType() == QMetaType::fromType<ProfileSummary>() ? std::optional(value.value<ProfileSummary>())
                                                                         : std::nullopt);
}

void LibrarySongsModel::setSummary(std::optional<ProfileSummary> summary)
{
    // An equal summary stops here, since a reset makes views drop their delegates and selection.
    if (summary == m_summary)
        return;
    m_summary = std::move(summary);
    Q_EMIT summaryChanged();
    rebuild();
}

void LibrarySongsModel::setList(List list)
{
    if (list == m_list)
        return;
    m_list = list;
    Q_EMIT listChanged();
    rebuild();
}

QString LibrarySongsModel::slugAt(int row) const
{
    return row >= 0 && row < m_songs.size() ? m_songs.at(row).slug : QString();
}

void LibrarySongsModel::rebuild()
{
    // Without a summary the list is empty, whichever list is chosen.
    const QList<ProfileSummary::LibrarySongEntry> entries =
        !m_summary ? QList<ProfileSummary::LibrarySongEntry>{}
        : m_list == List::Liked ? m_summary->likedSongs
                                : m_summary->savedSongs;
    QList<ProfileSummary::LibrarySong> songs;
    songs.reserve(entries.size());
    for (const auto &entry : entries) {
        if (entry.song)
            songs.append(*entry.song);
    }
    beginResetModel();
    m_songs = std::move(songs);
    // Counts the entries, not the rows: three entries with one lacking its song give count 2 here
    // and m_entryCount 3, and a list of only such entries has no rows while isEmpty stays false.
    m_entryCount = entries.size();
    endResetModel();
    Q_EMIT rowsChanged();
}

} // namespace tunora

#include "SongCardListModel.h"

#include "CompactCount.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace tunora {

int SongCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rowsHeld());
}

QVariant SongCardListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Song &song = songAt(index.row());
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

// Runs of consecutive rows as (first row, count).
using Runs = QList<std::pair<qsizetype, qsizetype>>;

void addToRuns(Runs &runs, qsizetype row)
{
    if (!runs.isEmpty() && runs.last().first + runs.last().second == row)
        ++runs.last().second;
    else
        runs.append({row, 1});
}

} // namespace

bool SongCardListModel::isKeyed(const std::optional<QList<qsizetype>> &keys, const QList<Song> &songs) const
{
    Q_ASSERT(!keys || keys->size() == songs.size());
    return keys && m_keys;
}

bool SongCardListModel::isSame(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys) const
{
    return isKeyed(keys, songs) ? *keys == *m_keys : songs == m_songs;
}

void SongCardListModel::resetTo(QList<Song> songs, std::optional<QList<qsizetype>> keys)
{
    beginResetModel();
    m_songs = std::move(songs);
    m_keys = std::move(keys);
    endResetModel();
}

bool SongCardListModel::setSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys)
{
    Q_ASSERT(!keys || keys->size() == songs.size());
    // Keys name the songs anew here, so only the songs tell whether anything changed.
    if (songs == m_songs) {
        m_keys = std::move(keys);
        return false;
    }
    // The same songs in the same places with new values (a count moved on as a page was read):
    // their rows change in place, so that views keep the cards and the focus one of them holds.
    const bool sameRows = m_passing.isEmpty() && songs.size() == m_songs.size()
        && std::equal(songs.cbegin(), songs.cend(), m_songs.cbegin(),
                      [](const Song &next, const Song &shown) { return next.id == shown.id; });
    if (sameRows) {
        const QList<Song> before = std::exchange(m_songs, std::move(songs));
        m_keys = std::move(keys);
        for (qsizetype row = 0; row < m_songs.size(); ++row) {
            if (!(m_songs.at(row) == before.at(row)))
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
        }
        return true;
    }
    const bool countChanges = songs.size() != m_songs.size();
    resetTo(std::move(songs), std::move(keys));
    if (countChanges)
        Q_EMIT countChanged();
    return true;
}

bool SongCardListModel::updateSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys)
{
    if (isSame(songs, keys))
        return false;
    const qsizetype countBefore = m_songs.size();
    if (!changeByRows(songs, keys))
        resetTo(std::move(songs), std::move(keys));
    if (m_songs.size() != countBefore)
        Q_EMIT countChanged();
    return true;
}

QList<qsizetype> SongCardListModel::matchRows(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys,
                                              bool inOrder) const
{
    QList<qsizetype> matches(m_songs.size(), -1);
    QList<bool> taken(songs.size(), false);
    qsizetype lastMatch = -1;
    const auto give = [&](qsizetype row, qsizetype candidate) {
        if (taken.at(candidate) || (inOrder && candidate <= lastMatch))
            return false;
        taken[candidate] = true;
        matches[row] = candidate;
        lastMatch = candidate;
        return true;
    };
    if (isKeyed(keys, songs)) {
        QHash<qsizetype, qsizetype> rowsByKey;
        rowsByKey.reserve(songs.size());
        for (qsizetype row = 0; row < songs.size(); ++row)
            rowsByKey.insert(keys->at(row), row);
        for (qsizetype row = 0; row < m_songs.size(); ++row) {
            const auto candidate = rowsByKey.constFind(m_keys->at(row));
            if (candidate != rowsByKey.cend())
                give(row, *candidate);
        }
        return matches;
    }
    // Without keys a row goes to the first equal song of the new list that is still free, so that
    // copies of one song keep their order.
    QHash<QString, QList<qsizetype>> rowsByID;
    for (qsizetype row = 0; row < songs.size(); ++row)
        rowsByID[songs.at(row).id].append(row);
    for (qsizetype row = 0; row < m_songs.size(); ++row) {
        const Song &song = m_songs.at(row);
        for (qsizetype candidate : rowsByID.value(song.id)) {
            if ((!inOrder || candidate > lastMatch) && !taken.at(candidate) && songs.at(candidate) == song) {
                give(row, candidate);
                break;
            }
        }
    }
    return matches;
}

bool SongCardListModel::changeByRows(const QList<Song> &songs, const std::optional<QList<qsizetype>> &keys)
{
    // Each row that stays is matched, in order, to a row of the new list: the rows in between are
    // removed, the new rows that no old row matched are inserted. A view keeps the cards of the
    // rows that stay, which is what a narrower or wider filter over the same sort leaves.
    const QList<qsizetype> matches = matchRows(songs, keys, true);
    QList<bool> matched(songs.size(), false);
    Runs removed;
    qsizetype kept = 0;
    for (qsizetype row = 0; row < m_songs.size(); ++row) {
        if (matches.at(row) < 0) {
            addToRuns(removed, row);
            continue;
        }
        matched[matches.at(row)] = true;
        ++kept;
    }
    // Another order keeps few rows in place: a new list is cheaper for the view than moving each.
    if (kept == 0 || 2 * kept < std::min(m_songs.size(), songs.size()))
        return false;

    // Runs go in ascending order: the rows before a run are passed (moved into m_songs) first, so
    // that each run stands at the rows it is announced at.
    const auto startPassing = [this](qsizetype rows) {
        m_passing = std::move(m_songs);
        m_songs = QList<Song>();
        m_songs.reserve(rows);
        m_passed = 0;
    };
    const auto passUpTo = [this](qsizetype row) {
        while (m_songs.size() < row)
            m_songs.append(std::move(m_passing[m_passed++]));
    };
    const auto passTheRest = [this, &passUpTo] {
        passUpTo(m_songs.size() + m_passing.size() - m_passed);
        m_passing.clear();
        m_passed = 0;
    };

    startPassing(kept);
    qsizetype removedBefore = 0;
    for (const auto &[first, count] : std::as_const(removed)) {
        const qsizetype row = first - removedBefore;
        passUpTo(row);
        beginRemoveRows({}, int(row), int(row + count - 1));
        m_passed += count;
        endRemoveRows();
        removedBefore += count;
    }
    passTheRest();

    Runs inserted;
    for (qsizetype row = 0; row < songs.size(); ++row) {
        if (!matched.at(row))
            addToRuns(inserted, row);
    }
    startPassing(songs.size());
    for (const auto &[first, count] : std::as_const(inserted)) {
        passUpTo(first);
        beginInsertRows({}, int(first), int(first + count - 1));
        for (qsizetype row = first; row < first + count; ++row)
            m_songs.append(songs.at(row));
        endInsertRows();
    }
    passTheRest();
    // Only the rows are read while they change: the keys follow at the end.
    m_keys = keys;
    Q_ASSERT(m_songs == songs);
    return true;
}

bool SongCardListModel::reorderSongs(QList<Song> songs, std::optional<QList<qsizetype>> keys)
{
    if (isSame(songs, keys))
        return false;
    if (songs.size() != m_songs.size())
        return setSongs(std::move(songs), std::move(keys));
    // Where each row goes: the row of the new list with its song.
    const QList<qsizetype> newRows = matchRows(songs, keys, false);
    if (newRows.contains(-1))
        return setSongs(std::move(songs), std::move(keys));

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? this->index(int(newRows.at(index.row())), index.column()) : QModelIndex());
    m_songs = std::move(songs);
    m_keys = std::move(keys);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

QVariantMap SongCardListModel::cardValue(const Song &song)
{
    return {
        {QStringLiteral("id"), song.id},
        {QStringLiteral("slug"), song.slug},
        {QStringLiteral("title"), song.title},
        {QStringLiteral("hasArtist"), song.artist.has_value()},
        {QStringLiteral("artistName"), song.artistDisplayName()},
        {QStringLiteral("artistSlug"), song.artist ? song.artist->slug.value_or(QString()) : QString()},
        {QStringLiteral("coverURL"), song.coverURL ? QString::fromUtf8(song.coverURL->toEncoded()) : QString()},
        {QStringLiteral("playCountText"), formatCompactCount(song.playCount)},
        {QStringLiteral("heartCountText"), formatCompactCount(heartFigure(song.playCount, song.viewCount))},
    };
}

} // namespace tunora

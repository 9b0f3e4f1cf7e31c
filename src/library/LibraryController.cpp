#include "LibraryController.h"

namespace tunora {

namespace {

// Inserts or removes `id`; true when the set changed.
bool setMember(QSet<QString> &set, const QString &id, bool member)
{
    if (set.contains(id) == member)
        return false;
    if (member)
        set.insert(id);
    else
        set.remove(id);
    return true;
}

} // namespace

LibraryController::LibraryController(QObject *parent) : QObject(parent) {}

QCoro::Task<> LibraryController::loadSongState(QString songID)
{
    Q_UNUSED(songID);
    co_return;
}

QCoro::Task<> LibraryController::toggleLike(QString songID)
{
    Q_UNUSED(songID);
    co_return;
}

QCoro::Task<> LibraryController::toggleSave(QString songID)
{
    Q_UNUSED(songID);
    co_return;
}

QCoro::Task<> LibraryController::loadFollowState(QString artistID)
{
    Q_UNUSED(artistID);
    co_return;
}

QCoro::Task<> LibraryController::toggleFollow(QString artistID)
{
    Q_UNUSED(artistID);
    co_return;
}

void LibraryController::applySongState(const QString &songID, bool liked, bool saved)
{
    if (setMember(m_likedSongIDs, songID, liked))
        Q_EMIT likedSongIDsChanged();
    if (setMember(m_savedSongIDs, songID, saved))
        Q_EMIT savedSongIDsChanged();
}

void LibraryController::applyFollowState(const QString &artistID, bool following, qint64 followersCount)
{
    if (setMember(m_followedArtistIDs, artistID, following))
        Q_EMIT followedArtistIDsChanged();
    const auto found = m_followersCountByArtistID.constFind(artistID);
    if (found == m_followersCountByArtistID.cend() || *found != followersCount) {
        m_followersCountByArtistID.insert(artistID, followersCount);
        Q_EMIT followersCountByArtistIDChanged();
    }
}

QVariantMap LibraryController::followersCountMap() const
{
    QVariantMap map;
    for (auto it = m_followersCountByArtistID.cbegin(); it != m_followersCountByArtistID.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace tunora

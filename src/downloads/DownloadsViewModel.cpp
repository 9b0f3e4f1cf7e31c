#include "DownloadsViewModel.h"

#include "PlaybackQueueEntry.h"
#include "PlayerController.h"

#include <QUuid>

#include <cmath>

namespace tunora {

namespace {

const QString downloadsSource = QStringLiteral("downloads");

} // namespace

// --- Rows that follow keys ---

void KeyedRowsModel::followKeys(const QStringList &wanted)
{
    const QSet<QString> wantedKeys(wanted.begin(), wanted.end());
    // Rows whose key went, a run at a time from the end.
    for (qsizetype last = m_keys.size() - 1; last >= 0;) {
        if (wantedKeys.contains(m_keys.at(last))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wantedKeys.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    QSet<QString> present(m_keys.begin(), m_keys.end());
    // Then in the wanted order: each key is where it belongs, moved up from further down, or new.
    for (qsizetype row = 0; row < wanted.size(); ++row) {
        const QString &key = wanted.at(row);
        if (row < m_keys.size() && m_keys.at(row) == key)
            continue;
        if (present.contains(key)) {
            const qsizetype from = m_keys.indexOf(key, row + 1);
            beginMoveRows({}, int(from), int(from), {}, int(row));
            m_keys.move(from, row);
            endMoveRows();
            continue;
        }
        qsizetype end = row + 1;
        while (end < wanted.size() && !present.contains(wanted.at(end)))
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        for (qsizetype i = row; i < end; ++i) {
            m_keys.insert(i, wanted.at(i));
            present.insert(wanted.at(i));
        }
        endInsertRows();
        row = end - 1;
    }
}

// --- In progress ---

void DownloadsInProgressModel::setDownloads(DownloadManager *downloads)
{
    m_downloads = downloads;
    update();
}

QVariant DownloadsInProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= keys().size() || !m_downloads)
        return {};
    const QString &id = keys().at(index.row());
    switch (role) {
    case SongIDRole: return id;
    case TitleRole: {
        const QString title = m_downloads->pendingSongTitle(id);
        return title.isEmpty() && !m_downloads->pendingSong(id) ? QStringLiteral("Song") : title;
    }
    case StatusRole: {
        const int phase = m_downloads->phase(id);
        const double progress = m_downloads->progress(id);
        return DownloadManager::phaseLabel(phase < 0 ? std::nullopt : std::optional(DownloadManager::DownloadPhase(phase)),
                                           progress < 0 ? std::nullopt : std::optional(progress))
            + QStringLiteral(" · ") + id;
    }
    case ProgressRole: {
        const double progress = m_downloads->progress(id);
        return progress > 0 ? progress : -1.0;
    }
    default: return {};
    }
}

QHash<int, QByteArray> DownloadsInProgressModel::roleNames() const
{
    return {{SongIDRole, "songID"}, {TitleRole, "title"}, {StatusRole, "status"}, {ProgressRole, "progress"}};
}

void DownloadsInProgressModel::update()
{
    followKeys(m_downloads ? m_downloads->activeDownloadIDs() : QStringList());
}

void DownloadsInProgressModel::refreshSong(const QString &songID)
{
    const qsizetype row = keys().indexOf(songID);
    if (row >= 0)
        Q_EMIT dataChanged(index(int(row)), index(int(row)), {TitleRole, StatusRole, ProgressRole});
}

// --- Downloaded ---

void DownloadedSongsModel::setSources(DownloadManager *downloads, PlayerController *player)
{
    m_downloads = downloads;
    m_player = player;
    update();
}

QVariant DownloadedSongsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= keys().size())
        return {};
    const auto found = m_songs.constFind(keys().at(index.row()));
    if (found == m_songs.cend())
        return {};
    const Song &song = *found;
    const bool isCurrent = m_player && m_player->current() && m_player->current()->id == song.id;
    switch (role) {
    case SongIDRole: return song.id;
    case SlugRole: return song.slug;
    case TitleRole: return song.title;
    case ArtistRole: return song.artistDisplayName();
    case DurationRole: return DownloadsViewModel::durationText(song.durationSeconds);
    case CoverFileRole: return m_downloads ? m_downloads->localArtworkURL(song.id) : QUrl();
    case ArtworkSongRole:
        return QVariantMap{{QStringLiteral("id"), song.id},
                           {QStringLiteral("coverURL"), song.coverURL ? QVariant(*song.coverURL) : QVariant()}};
    case IsCurrentRole: return isCurrent;
    case IsPlayingRole: return isCurrent && m_player->isPlaying();
    default: return {};
    }
}

QHash<int, QByteArray> DownloadedSongsModel::roleNames() const
{
    return {{SongIDRole, "songID"},     {SlugRole, "slug"},          {TitleRole, "title"},
            {ArtistRole, "artistName"}, {DurationRole, "durationText"}, {CoverFileRole, "coverFile"},
            {ArtworkSongRole, "artworkSong"}, {IsCurrentRole, "isCurrent"}, {IsPlayingRole, "isPlaying"}};
}

void DownloadedSongsModel::update()
{
    const QList<Song> songs = m_downloads ? m_downloads->downloadedSongs() : QList<Song>();
    QStringList ids;
    ids.reserve(songs.size());
    QSet<QString> seen;
    QSet<QString> changed;
    // The rows that stay keep their delegates; the data of those whose song changed is redrawn.
    for (const Song &song : songs) {
        if (seen.contains(song.id))
            continue;
        seen.insert(song.id);
        ids.append(song.id);
        const auto old = m_songs.constFind(song.id);
        if (old == m_songs.cend() || *old != song) {
            if (old != m_songs.cend())
                changed.insert(song.id);
            m_songs.insert(song.id, song);
        }
    }
    followKeys(ids);
    m_songs.removeIf([&seen](const auto &entry) { return !seen.contains(entry.key()); });
    for (const QString &id : std::as_const(changed)) {
        const int row = int(keys().indexOf(id));
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void DownloadedSongsModel::refreshPlayback()
{
    if (!keys().isEmpty())
        Q_EMIT dataChanged(index(0), index(int(keys().size()) - 1), {IsCurrentRole, IsPlayingRole});
}

void DownloadedSongsModel::refreshCover(const QString &songID)
{
    const qsizetype row = keys().indexOf(songID);
    if (row >= 0)
        Q_EMIT dataChanged(index(int(row)), index(int(row)), {CoverFileRole});
}

std::optional<Song> DownloadedSongsModel::song(const QString &songID) const
{
    const auto found = m_songs.constFind(songID);
    return found == m_songs.cend() ? std::nullopt : std::optional(*found);
}

// --- Page ---

DownloadsViewModel::DownloadsViewModel(QObject *parent) : QObject(parent) {}

void DownloadsViewModel::setDownloads(DownloadManager *downloads)
{
    if (m_downloads == downloads)
        return;
    m_downloads = downloads;
    connectSources();
    Q_EMIT downloadsChanged();
}

QObject *DownloadsViewModel::playerObject() const
{
    return m_player;
}

void DownloadsViewModel::setPlayerObject(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (m_player == controller)
        return;
    m_player = controller;
    connectSources();
    Q_EMIT playerChanged();
}

void DownloadsViewModel::connectSources()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_inProgress.setDownloads(m_downloads);
    m_downloaded.setSources(m_downloads, m_player);
    if (m_downloads) {
        m_connections << connect(m_downloads, &DownloadManager::downloadedSongsChanged, this, [this] {
            m_downloaded.update();
            Q_EMIT contentChanged();
        });
        m_connections << connect(m_downloads, &DownloadManager::activeDownloadsChanged, this, [this] {
            m_inProgress.update();
            Q_EMIT contentChanged();
        });
        for (auto signal : {&DownloadManager::downloadProgressChanged, &DownloadManager::downloadPhaseChanged}) {
            m_connections << connect(m_downloads, signal, this,
                                     [this](const QString &songID) { m_inProgress.refreshSong(songID); });
        }
        m_connections << connect(m_downloads, &DownloadManager::localArtworkChanged, this,
                                 [this](const QString &songID) { m_downloaded.refreshCover(songID); });
        m_connections << connect(m_downloads, &DownloadManager::isOnlineChanged, this, &DownloadsViewModel::isOnlineChanged);
    }
    if (m_player) {
        m_connections << connect(m_player, &PlayerController::currentChanged, this, [this] { m_downloaded.refreshPlayback(); });
        m_connections << connect(m_player, &PlayerController::isPlayingChanged, this, [this] { m_downloaded.refreshPlayback(); });
    }
    Q_EMIT contentChanged();
    Q_EMIT isOnlineChanged();
}

bool DownloadsViewModel::isEmpty() const
{
    return !m_downloads || (m_downloads->downloadedSongs().isEmpty() && !m_downloads->hasActiveDownloads());
}

bool DownloadsViewModel::hasInProgress() const
{
    return m_downloads && m_downloads->hasActiveDownloads();
}

bool DownloadsViewModel::isOnline() const
{
    return !m_downloads || m_downloads->isOnline();
}

void DownloadsViewModel::setShowDeleteConfirm(bool show)
{
    if (m_showDeleteConfirm == show)
        return;
    m_showDeleteConfirm = show;
    Q_EMIT showDeleteConfirmChanged();
}

QString DownloadsViewModel::deleteMessage() const
{
    if (!m_songToDelete)
        return {};
    const QString &title = m_songToDelete->title;
    // A title that quotes something itself would read as two quotations inside straight quotes.
    if (title.contains(QLatin1Char('"')))
        return QStringLiteral("\u201C") + title + QStringLiteral("\u201D will be removed from your device.");
    return QLatin1Char('"') + title + QStringLiteral("\" will be removed from your device.");
}

QString DownloadsViewModel::countText(qsizetype count)
{
    if (count <= 0)
        return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
}

QString DownloadsViewModel::durationText(std::optional<double> seconds)
{
    if (!seconds)
        return {};
    // Not finite or beyond 64 bits: no sensible length, shown as none.
    const qint64 whole = std::isfinite(*seconds) && *seconds > 0 && *seconds < 9.2e18 ? qint64(*seconds) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString DownloadsViewModel::phaseLabel(int phase, const QString &songID) const
{
    const double progress = m_downloads ? m_downloads->progress(songID) : -1;
    return DownloadManager::phaseLabel(phase < 0 ? std::nullopt : std::optional(DownloadManager::DownloadPhase(phase)),
                                       progress < 0 ? std::nullopt : std::optional(progress));
}

void DownloadsViewModel::togglePlayback(const QString &songID)
{
    if (!m_player)
        return;
    if (m_player->current() && m_player->current()->id == songID) {
        m_player->togglePlayPause();
        return;
    }
    playNow(songID);
}

void DownloadsViewModel::playNow(const QString &songID)
{
    const auto song = m_downloaded.song(songID);
    if (m_player && song)
        m_player->play(PlaybackQueueEntry{QUuid::createUuid(), *song, std::nullopt, downloadsSource});
}

void DownloadsViewModel::playNext(const QString &songID)
{
    const auto song = m_downloaded.song(songID);
    if (m_player && song)
        m_player->playNext(*song, std::nullopt, downloadsSource);
}

void DownloadsViewModel::addToQueue(const QString &songID)
{
    const auto song = m_downloaded.song(songID);
    if (m_player && song)
        m_player->addToQueue(*song, std::nullopt, downloadsSource);
}

void DownloadsViewModel::requestRemoval(const QString &songID)
{
    const auto song = m_downloaded.song(songID);
    if (!song)
        return;
    if (m_songToDelete != song) {
        m_songToDelete = song;
        Q_EMIT songToDeleteChanged();
    }
    setShowDeleteConfirm(true);
}

void DownloadsViewModel::confirmRemoval()
{
    setShowDeleteConfirm(false);
    if (m_downloads && m_songToDelete)
        m_downloads->remove(m_songToDelete->id);
}

void DownloadsViewModel::cancel(const QString &songID)
{
    if (m_downloads)
        m_downloads->cancel(songID);
}

} // namespace tunora

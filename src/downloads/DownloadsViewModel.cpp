#include "DownloadsViewModel.h"

#include "PlaybackQueueEntry.h"
#include "PlayerController.h"

#include <QUuid>

#include <cmath>

namespace tunora {

namespace {

const QString downloadsSource = QStringLiteral("downloads");

} // namespace

// --- In progress ---

void DownloadsInProgressModel::setDownloads(DownloadManager *downloads)
{
    m_downloads = downloads;
    reset();
}

int DownloadsInProgressModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant DownloadsInProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size() || !m_downloads)
        return {};
    const QString &id = m_ids.at(index.row());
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

void DownloadsInProgressModel::reset()
{
    beginResetModel();
    m_ids = m_downloads ? m_downloads->activeDownloadIDs() : QStringList();
    endResetModel();
}

void DownloadsInProgressModel::refreshSong(const QString &songID)
{
    const qsizetype row = m_ids.indexOf(songID);
    if (row >= 0)
        Q_EMIT dataChanged(index(int(row)), index(int(row)), {TitleRole, StatusRole, ProgressRole});
}

// --- Downloaded ---

void DownloadedSongsModel::setSources(DownloadManager *downloads, PlayerController *player)
{
    m_downloads = downloads;
    m_player = player;
    reset();
}

int DownloadedSongsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_songs.size());
}

QVariant DownloadedSongsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_songs.size())
        return {};
    const Song &song = m_songs.at(index.row());
    const bool isCurrent = m_player && m_player->current() && m_player->current()->id == song.id;
    switch (role) {
    case SongIDRole: return song.id;
    case SlugRole: return song.slug;
    case TitleRole: return song.title;
    case ArtistRole: return song.artist ? song.artist->name : QStringLiteral("Unknown Artist");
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

void DownloadedSongsModel::reset()
{
    beginResetModel();
    m_songs = m_downloads ? m_downloads->downloadedSongs() : QList<Song>();
    endResetModel();
}

void DownloadedSongsModel::refreshPlayback()
{
    if (!m_songs.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_songs.size()) - 1), {IsCurrentRole, IsPlayingRole});
}

void DownloadedSongsModel::refreshCover(const QString &songID)
{
    for (qsizetype row = 0; row < m_songs.size(); ++row) {
        if (m_songs.at(row).id == songID)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {CoverFileRole});
    }
}

std::optional<Song> DownloadedSongsModel::song(const QString &songID) const
{
    for (const Song &song : m_songs) {
        if (song.id == songID)
            return song;
    }
    return std::nullopt;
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
            m_downloaded.reset();
            Q_EMIT contentChanged();
        });
        m_connections << connect(m_downloads, &DownloadManager::activeDownloadsChanged, this, [this] {
            m_inProgress.reset();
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
    return !m_downloads || (m_downloads->downloadedSongs().isEmpty() && m_downloads->activeDownloads().isEmpty());
}

bool DownloadsViewModel::hasInProgress() const
{
    return m_downloads && !m_downloads->activeDownloads().isEmpty();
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
    return QLatin1Char('"') + m_songToDelete->title + QStringLiteral("\" will be removed from your device.");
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

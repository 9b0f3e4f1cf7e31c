#include "DownloadManager.h"

#include "NetworkReachability.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QStorageInfo>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDownloads, "tunora.downloads")

namespace tunora {

namespace {

QPointer<DownloadManager> sharedDownloads;

} // namespace

struct DownloadManager::Transfer {
};

DownloadManager::PendingDownload DownloadManager::PendingDownload::fromJson(const StrictJsonReader &json)
{
    return {json.required<Song>("song"), json.required<QString>("url")};
}

void DownloadManager::PendingDownload::writeJson(StrictJsonWriter &json) const
{
    json.field("song", song);
    json.field("url", url);
}

DownloadManager::DownloadManager(std::optional<QUrl> apiURL, std::weak_ptr<AuthSession> auth, QString root,
                                 Services services, QObject *parent)
    : LocalArtworkLookup(parent), m_apiURL(std::move(apiURL)), m_auth(std::move(auth)), m_folder(std::move(root)),
      m_services(std::move(services)), m_network(std::make_unique<QNetworkAccessManager>())
{
    QDir().mkpath(m_folder.root());
    loadCatalog();
    for (const char *name : {"audio", "artwork", "lyrics"})
        QDir().mkpath(m_folder.folderPath(QLatin1String(name)));
    m_isOnline = m_services.reachability.isOnline();
    connect(&m_services.reachability, &NetworkReachability::isOnlineChanged, this, &DownloadManager::setOnline);
    reconcile();
}

DownloadManager::~DownloadManager()
{
    *m_alive = false;
}

void DownloadManager::setShared(DownloadManager *downloads)
{
    sharedDownloads = downloads;
}

DownloadManager *DownloadManager::create(QQmlEngine *, QJSEngine *)
{
    if (sharedDownloads)
        QJSEngine::setObjectOwnership(sharedDownloads, QJSEngine::CppOwnership);
    return sharedDownloads;
}

qint64 DownloadManager::systemFreeSpace(const QString &folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool DownloadManager::appendToFile(QFile &file, const QByteArray &chunk)
{
    return file.write(chunk) == chunk.size();
}

// --- Fields and lookups ---

QStringList DownloadManager::activeDownloadIDs() const
{
    QStringList ids(m_activeDownloads.begin(), m_activeDownloads.end());
    // Code-point order, not UTF-16 order.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return ids;
}

QStringList DownloadManager::queuedTransfers() const
{
    return m_queue;
}

bool DownloadManager::isDownloaded(const QString &songID) const
{
    return std::any_of(m_downloadedSongs.begin(), m_downloadedSongs.end(),
                       [&songID](const Song &song) { return song.id == songID; });
}

int DownloadManager::phase(const QString &songID) const
{
    const auto found = m_downloadPhase.constFind(songID);
    return found == m_downloadPhase.cend() ? -1 : int(*found);
}

QString DownloadManager::pendingSongTitle(const QString &songID) const
{
    const auto song = pendingSong(songID);
    return song ? song->title : QString();
}

QUrl DownloadManager::localArtworkURL(const QString &songID) const
{
    const auto path = m_folder.artworkFile(songID);
    if (!path || !QFileInfo::exists(*path))
        return {};
    return QUrl::fromLocalFile(*path);
}

std::optional<QUrl> DownloadManager::localAudioURL(const QString &songID) const
{
    if (!isDownloaded(songID))
        return std::nullopt;
    for (const char *extension : audioExtensions) {
        const auto path = m_folder.audioFile(songID, QLatin1String(extension));
        if (!path)
            return std::nullopt;
        if (QFileInfo::exists(*path))
            return QUrl::fromLocalFile(*path);
    }
    return std::nullopt;
}

std::optional<Song> DownloadManager::downloadedSong(const QString &idOrSlug) const
{
    for (const Song &song : m_downloadedSongs) {
        if (song.id == idOrSlug || song.slug == idOrSlug)
            return song;
    }
    return std::nullopt;
}

std::optional<Song> DownloadManager::pendingSong(const QString &songID) const
{
    const auto record = pendingDownload(songID);
    return record ? std::optional(record->song) : std::nullopt;
}

std::optional<DownloadManager::PendingDownload> DownloadManager::pendingDownload(const QString &songID) const
{
    const auto data = m_services.defaults.data(pendingKeyPrefix + songID);
    if (!data)
        return std::nullopt;
    try {
        return StrictJsonReader::read<PendingDownload>(*data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> DownloadManager::pendingSongID(const std::optional<QUrl> &url) const
{
    if (!url)
        return std::nullopt;
    const QString wanted = url->toString(QUrl::FullyEncoded);
    for (const QString &key : m_services.defaults.keys(pendingKeyPrefix)) {
        const QString songID = key.mid(pendingKeyPrefix.size());
        if (const auto record = pendingDownload(songID); record && record->url == wanted)
            return songID;
    }
    return std::nullopt;
}

// --- Operations ---

QCoro::Task<> DownloadManager::download(SongDetail detail)
{
    Q_UNUSED(detail);
    co_return;
}

void DownloadManager::cancel(const QString &songID)
{
    Q_UNUSED(songID);
}

void DownloadManager::remove(const QString &songID)
{
    Q_UNUSED(songID);
}

void DownloadManager::saveCatalog() {}

QString DownloadManager::fileExtension(const QUrl &url, const QByteArray &contentType)
{
    Q_UNUSED(url);
    Q_UNUSED(contentType);
    return QStringLiteral("m4a");
}

std::optional<QString> DownloadManager::fileExtension(const QByteArray &contentType)
{
    Q_UNUSED(contentType);
    return std::nullopt;
}

bool DownloadManager::looksLikeAudio(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

QString DownloadManager::phaseLabel(std::optional<DownloadPhase> phase, std::optional<double> progress)
{
    Q_UNUSED(phase);
    Q_UNUSED(progress);
    return {};
}

// --- Store ---

void DownloadManager::loadCatalog() {}

void DownloadManager::reconcile() {}

void DownloadManager::setOnline(bool online)
{
    if (m_isOnline == online)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged();
}

std::optional<QUrl> DownloadManagerPlaybackDownloads::localArtworkURL(const QString &songID) const
{
    const QUrl file = m_downloads.localArtworkURL(songID);
    return file.isEmpty() ? std::nullopt : std::optional(file);
}

} // namespace tunora

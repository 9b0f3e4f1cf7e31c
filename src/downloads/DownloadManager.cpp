#include "DownloadManager.h"

#include <QFileInfo>
#include <QJSEngine>

#include <algorithm>

namespace tunora {

namespace {

QPointer<DownloadManager> sharedDownloads;

} // namespace

DownloadManager::DownloadManager(std::optional<QUrl> apiURL, std::weak_ptr<AuthSession> auth, QString root,
                                 QObject *parent)
    : LocalArtworkLookup(parent), m_apiURL(std::move(apiURL)), m_auth(std::move(auth)), m_root(std::move(root))
{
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

QUrl DownloadManager::localArtworkURL(const QString &songID) const
{
    const auto path = pathFor(QStringLiteral("artwork"), songID, QStringLiteral(".jpg"));
    if (!path || !QFileInfo(*path).isFile())
        return {};
    return QUrl::fromLocalFile(*path);
}

std::optional<QUrl> DownloadManager::localAudioURL(const QString &songID) const
{
    const bool downloaded = std::any_of(m_downloadedSongs.begin(), m_downloadedSongs.end(),
                                        [&songID](const Song &song) { return song.id == songID; });
    if (!downloaded)
        return std::nullopt;
    for (const char *extension : {".m4a", ".mp3", ".aac", ".wav", ".mp4", ".opus"}) {
        const auto path = pathFor(QStringLiteral("audio"), songID, QLatin1String(extension));
        if (!path)
            return std::nullopt;
        if (QFileInfo(*path).isFile())
            return QUrl::fromLocalFile(*path);
    }
    return std::nullopt;
}

std::optional<QUrl> DownloadManagerPlaybackDownloads::localArtworkURL(const QString &songID) const
{
    const QUrl file = m_downloads.localArtworkURL(songID);
    return file.isEmpty() ? std::nullopt : std::optional(file);
}

std::optional<QString> DownloadManager::lyricsPath(const QString &songID) const
{
    return pathFor(QStringLiteral("lyrics"), songID, QStringLiteral(".json"));
}

bool DownloadManager::isSafeFileStem(const QString &songID)
{
    if (songID.isEmpty() || songID == QLatin1String(".") || songID == QLatin1String(".."))
        return false;
    for (QChar c : songID) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

std::optional<QString> DownloadManager::pathFor(const QString &folder, const QString &songID,
                                                const QString &extension) const
{
    if (!isSafeFileStem(songID))
        return std::nullopt;
    return QDir(m_root.filePath(folder)).filePath(songID + extension);
}

} // namespace tunora

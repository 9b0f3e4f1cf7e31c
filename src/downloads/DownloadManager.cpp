#include "DownloadManager.h"

#include <QFileInfo>
#include <QJSEngine>

namespace tunora {

namespace {

QPointer<DownloadManager> sharedDownloads;

} // namespace

DownloadManager::DownloadManager(std::optional<QUrl> apiURL, QString root, QObject *parent)
    : LocalArtworkLookup(parent), m_apiURL(std::move(apiURL)), m_root(std::move(root))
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

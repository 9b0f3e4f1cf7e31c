#include "DownloadFolder.h"

#include <QDir>

namespace tunora {

bool DownloadFolder::isSafeFileStem(const QString &songID)
{
    if (songID.isEmpty() || songID == QLatin1String(".") || songID == QLatin1String(".."))
        return false;
    // Qt's file engines read a name that starts with ":" as a resource path.
    if (songID.startsWith(QLatin1Char(':')))
        return false;
    for (const QChar c : songID) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString DownloadFolder::folderPath(const QString &folder) const
{
    return QDir(m_root).filePath(folder);
}

std::optional<QString> DownloadFolder::file(const QString &folder, const QString &songID, const QString &extension) const
{
    if (m_root.isEmpty() || !isSafeFileStem(songID))
        return std::nullopt;
    // Joined as text: QDir::filePath() would take some names for absolute paths of their own.
    return folderPath(folder) + QLatin1Char('/') + songID + extension;
}

} // namespace tunora

#pragma once

#include <QString>

#include <optional>

namespace tunora {

// Where the offline store keeps a song's files: "<root>/<folder>/<song id><extension>". Song ids
// come from the network, so an id only ever names a file directly inside its folder: one with a
// separator, a control character, a leading ":" (a Qt resource path), or that is "." or "..",
// names none. The download manager, the
// song page and the now-playing lyrics all go through this one rule.
class DownloadFolder {
public:
    explicit DownloadFolder(QString root) : m_root(std::move(root)) {}

    const QString &root() const { return m_root; }

    static bool isSafeFileStem(const QString &songID);

    // None for an id that cannot name a file, or when there is no root.
    std::optional<QString> file(const QString &folder, const QString &songID, const QString &extension) const;
    std::optional<QString> audioFile(const QString &songID, const QString &extension) const
    {
        return file(QStringLiteral("audio"), songID, QLatin1Char('.') + extension);
    }
    std::optional<QString> artworkFile(const QString &songID) const
    {
        return file(QStringLiteral("artwork"), songID, QStringLiteral(".jpg"));
    }
    std::optional<QString> lyricsFile(const QString &songID) const
    {
        return file(QStringLiteral("lyrics"), songID, QStringLiteral(".json"));
    }
    QString folderPath(const QString &folder) const;

private:
    QString m_root;
};

} // namespace tunora

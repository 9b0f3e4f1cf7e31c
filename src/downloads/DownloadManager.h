#pragma once

#include "LocalArtworkLookup.h"

#include <QDir>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tunora {

// The offline store: the folder downloaded songs, covers and lyrics live in. Song ids come from
// the network, so an id only ever names a file directly inside its folder. Views reach the one
// instance the app made as the singleton DownloadManager.
class DownloadManager : public LocalArtworkLookup {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    DownloadManager(std::optional<QUrl> apiURL, QString root, QObject *parent = nullptr);

    static void setShared(DownloadManager *downloads);
    static DownloadManager *create(QQmlEngine *, QJSEngine *);

    QString root() const { return m_root.path(); }
    const std::optional<QUrl> &apiURL() const { return m_apiURL; }

    // "artwork/<id>.jpg" under the root, when that file exists.
    QUrl localArtworkURL(const QString &songID) const override;
    // "lyrics/<id>.json" under the root; none for an id that cannot name a file.
    std::optional<QString> lyricsPath(const QString &songID) const;

    // An id that names a file directly inside its folder: no separator, no control character.
    static bool isSafeFileStem(const QString &songID);

private:
    std::optional<QString> pathFor(const QString &folder, const QString &songID, const QString &extension) const;

    std::optional<QUrl> m_apiURL;
    QDir m_root;
};

} // namespace tunora

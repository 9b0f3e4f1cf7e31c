#pragma once

#include "LocalArtworkLookup.h"
#include "PlaybackDownloads.h"
#include "Song.h"

#include <QDir>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tunora {

class AuthSession;

// The offline store: the folder downloaded songs, covers and lyrics live in. Song ids come from
// the network, so an id only ever names a file directly inside its folder. Views reach the one
// instance the app made as the singleton DownloadManager.
class DownloadManager : public LocalArtworkLookup {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The store never keeps the session alive.
    DownloadManager(std::optional<QUrl> apiURL, std::weak_ptr<AuthSession> auth, QString root,
                    QObject *parent = nullptr);

    static void setShared(DownloadManager *downloads);
    static DownloadManager *create(QQmlEngine *, QJSEngine *);

    QString root() const { return m_root.path(); }
    const std::optional<QUrl> &apiURL() const { return m_apiURL; }
    const std::weak_ptr<AuthSession> &auth() const { return m_auth; }

    // The songs of the completed downloads.
    const QList<Song> &downloadedSongs() const { return m_downloadedSongs; }
    // The audio file of a downloaded song: "audio/<id>.<extension>" under the root, the first
    // known extension that exists; none for a song that is not among the downloads.
    std::optional<QUrl> localAudioURL(const QString &songID) const;
    // "artwork/<id>.jpg" under the root, when that file exists.
    QUrl localArtworkURL(const QString &songID) const override;
    // "lyrics/<id>.json" under the root; none for an id that cannot name a file.
    std::optional<QString> lyricsPath(const QString &songID) const;

    // An id that names a file directly inside its folder: no separator, no control character.
    static bool isSafeFileStem(const QString &songID);

private:
    std::optional<QString> pathFor(const QString &folder, const QString &songID, const QString &extension) const;

    std::optional<QUrl> m_apiURL;
    std::weak_ptr<AuthSession> m_auth;
    QDir m_root;
    QList<Song> m_downloadedSongs;
};

// The download manager as the player sees it.
class DownloadManagerPlaybackDownloads final : public PlaybackDownloads {
    Q_OBJECT
public:
    explicit DownloadManagerPlaybackDownloads(const DownloadManager &downloads, QObject *parent = nullptr)
        : PlaybackDownloads(parent), m_downloads(downloads)
    {
    }

    std::optional<QUrl> localAudioURL(const QString &songID) const override
    {
        return m_downloads.localAudioURL(songID);
    }
    std::optional<QUrl> localArtworkURL(const QString &songID) const override;
    QList<Song> downloadedSongs() const override { return m_downloads.downloadedSongs(); }

private:
    const DownloadManager &m_downloads;
};

} // namespace tunora

#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

class QQmlEngine;
class QJSEngine;

namespace tunora {

class HTTPClient;

// A picture that is not shown: refused, missing, failed to download or not an image.
class ImageUnavailable final : public std::exception {
public:
    const char *what() const noexcept override { return "image unavailable"; }
};

// Pictures on disk, shared by every view of the process. A remote picture is fetched over https
// only, into a folder of files named by a digest of the address, and kept as long as the server's
// caching headers allow (Cache-Control max-age and no-cache, Expires); a stale picture is asked for
// again with its validator (ETag, Last-Modified), and a picture without such headers never goes
// stale. Requests for a picture already on its way wait for that one download. The folder is
// trimmed to its limit at start and whenever new pictures take it over, the least recently used
// first. Local files are shown only from the one folder the app names (the downloads).
class ImageCache final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qint64 maximumPictureBytes = 20 * 1024 * 1024;
    static constexpr qint64 maximumCacheBytes = 256 * 1024 * 1024;

    ImageCache(const QString &directory, std::shared_ptr<HTTPClient> client, QObject *parent = nullptr,
               qint64 maximumBytes = maximumCacheBytes);
    ~ImageCache() override;

    // The instance that the views use; the app sets it once at start. Without one, a default
    // cache under the user's cache folder, with no local folder, is made on first use.
    static ImageCache &shared();
    static void setShared(ImageCache *cache);
    static ImageCache *create(QQmlEngine *, QJSEngine *);
    static QString defaultDirectory();

    QString directory() const { return m_directory.path(); }
    // The only folder whose files may be shown; empty allows none.
    void setLocalFolder(const QString &folder);
    QString localFolder() const { return m_localFolder; }

    // The file to decode for `url`. Throws ImageUnavailable, and Cancelled once `stop` is asked.
    QCoro::Task<QString> localFile(QUrl url, std::stop_token stop = {});

    // Whether a picture is on its way; what ends the process should let it land first.
    bool isFetching() const { return !m_downloads.isEmpty(); }

    // Where `url` is stored once fetched; empty for an address that is never fetched.
    QString cachePath(const QUrl &url) const;

    // The wall-clock time that freshness is measured against (the server's dates are wall-clock).
    void setCurrentTime(std::function<QDateTime()> now) { m_now = std::move(now); }

Q_SIGNALS:
    // A trim of the folder has finished; the folder then holds at most its limit.
    void trimmed();

private:
    struct Download;

    QString allowedLocalPath(const QUrl &url) const;
    static QCoro::Task<> download(QPointer<ImageCache> cache, std::shared_ptr<HTTPClient> client, QUrl url,
                                  QString path, std::shared_ptr<Download> state);
    void stored(qint64 bytes);
    void startTrim();

    QDir m_directory;
    std::shared_ptr<HTTPClient> m_client;
    qint64 m_maximumBytes;
    std::function<QDateTime()> m_now;
    QString m_localFolder;
    QHash<QString, std::shared_ptr<Download>> m_downloads;
    // What the folder holds, as the last trim found it plus what was stored since.
    qint64 m_folderBytes = 0;
    qint64 m_storedDuringTrim = 0;
    bool m_trimming = false;
};

} // namespace tunora

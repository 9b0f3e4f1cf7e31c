#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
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
//
// What it learns of a stored picture (its freshness record, its time) is kept in memory, so that a
// picture asked for again costs one look at its file. Pictures that views have decoded are kept in
// memory too, up to a limit, the least recently used dropped first: a view that shows one again (a
// grid's card given back a song it showed) has it at once, for as long as its file is fresh.
class ImageCache final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Pictures on their way to a place in a window's visible area: a page makes what is out of view
    // once the pictures in view are in.
    Q_PROPERTY(int loadsInView READ loadsInView NOTIFY loadsInViewChanged)

public:
    static constexpr qint64 maximumPictureBytes = 20 * 1024 * 1024;
    static constexpr qint64 maximumCacheBytes = 256 * 1024 * 1024;
    static constexpr qint64 maximumDecodedBytes = 64 * 1024 * 1024;
    // What stays decoded once the pages that showed the pictures have gone: about a screenful.
    static constexpr qint64 releasedDecodedBytes = 8 * 1024 * 1024;

    // A picture as one view draws it: decoded, and drawn into its frame. A view may keep only one of
    // the two: the drawn one shows it in that frame, the decoded one can be framed again.
    struct Decoded {
        QImage picture;
        QImage drawn;
        // The decoded picture has no transparent pixels.
        bool opaque = false;
    };
    // Which stored picture a decode reads: taken as soon as localFile() has answered.
    struct DecodeTicket {
        QString path;
        quint64 version = 0;
    };

    ImageCache(const QString &directory, std::shared_ptr<HTTPClient> client, QObject *parent = nullptr,
               qint64 maximumBytes = maximumCacheBytes);
    ~ImageCache() override;

    // The instance that the views use; the app sets it once at start. Without one, a default
    // cache under the user's cache folder, with no local folder, is made on first use.
    static ImageCache &shared();
    // The file a local picture address names, when a view may read it: a regular file inside the
    // local folder (downloaded covers), links and ".." resolved. Empty for anything else.
    QString allowedLocalPath(const QUrl &url) const;
    static void setShared(ImageCache *cache);
    // The instance setShared() named, if any; unlike shared(), never makes one.
    static ImageCache *sharedIfSet();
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

    // The picture of `url` that a view decoded for `look` (its size and drawing, as the view names
    // them), while its stored file is fresh and is the one it was decoded from.
    std::optional<Decoded> decoded(const QUrl &url, const QString &look);
    DecodeTicket decodeTicket(const QUrl &url) const;
    // Kept unless the file was replaced since `ticket` was taken; only remote pictures are kept.
    void keepDecoded(const DecodeTicket &ticket, const QString &look, Decoded decoded);
    void setDecodedLimit(qint64 bytes);
    // Lets go of the decoded pictures but the most recently shown `keptBytes`, for when pages
    // that showed them have gone; the limit stays as it was.
    void releaseDecoded(qint64 keptBytes = releasedDecodedBytes);

    int loadsInView() const { return m_loadsInView; }
    // Counts one picture on its way into view for as long as the answer is kept.
    std::shared_ptr<void> countLoadInView();

    // The wall-clock time that freshness is measured against (the server's dates are wall-clock).
    void setCurrentTime(std::function<QDateTime()> now) { m_now = std::move(now); }

Q_SIGNALS:
    // A trim of the folder has finished; the folder then holds at most its limit.
    void trimmed();
    void loadsInViewChanged();

private:
    // Once decodes have settled, the memory their passing buffers left free in the heaps goes back
    // to the system.
    void returnFreedMemorySoon();

    struct Download;
    // What is known of a stored picture. A new version is made for each record read from disk; a
    // download drops the record, so a picture it replaced is read anew, as a new version.
    struct Record;
    struct KeptPicture {
        Decoded decoded;
        quint64 version = 0;
    };

    // The stored picture at `path` may be shown as it is: there, and fresh. One look at the file.
    bool isFreshOnDisk(const QString &path);
    void forget(const QString &path);
    // Takes `record` as the picture's newest version.
    Record &remember(const QString &path, Record record);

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
    mutable QHash<QUrl, QString> m_paths;
    QHash<QString, std::shared_ptr<Record>> m_records;
    quint64 m_lastVersion = 0;
    QCache<QString, KeptPicture> m_decoded{maximumDecodedBytes};
    // What the folder holds, as the last trim found it plus what was stored since.
    qint64 m_folderBytes = 0;
    qint64 m_storedDuringTrim = 0;
    bool m_trimming = false;
    QTimer m_returnFreedMemory;
    int m_loadsInView = 0;
};

} // namespace tunora

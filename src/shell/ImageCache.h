#pragma once

#include <QCoroTask>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <exception>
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

// Pictures on disk, shared by every view of the process. A remote picture is fetched once, over
// https only, into a folder of files named by a digest of the address; requests for a picture
// already on its way wait for that one download. Local files are shown only from the one folder
// the app names (the downloads).
class ImageCache final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qint64 maximumPictureBytes = 20 * 1024 * 1024;
    static constexpr qint64 maximumCacheBytes = 256 * 1024 * 1024;

    ImageCache(const QString &directory, std::shared_ptr<HTTPClient> client, QObject *parent = nullptr);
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

    // Where `url` is stored once fetched; empty for an address that is never fetched.
    QString cachePath(const QUrl &url) const;

private:
    struct Download;

    QString allowedLocalPath(const QUrl &url) const;
    static QCoro::Task<> download(QPointer<ImageCache> cache, std::shared_ptr<HTTPClient> client, QUrl url,
                                  QString path, std::shared_ptr<Download> state);

    QDir m_directory;
    std::shared_ptr<HTTPClient> m_client;
    QString m_localFolder;
    QHash<QString, std::shared_ptr<Download>> m_downloads;
};

} // namespace tunora

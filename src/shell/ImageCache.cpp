#include "ImageCache.h"

#include "HTTPClient.h"
#include "PictureDecoder.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <vector>

Q_LOGGING_CATEGORY(lcImages, "tunora.images")

namespace tunora {

namespace {

QPointer<ImageCache> sharedCache;

// Oldest first until the folder fits; a hit renews a file's time, so what is shown stays.
void trimFolder(const QString &directory, qint64 limit)
{
    struct File {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<File> files;
    qint64 total = 0;
    QDirIterator it(directory, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.push_back({info.filePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= limit)
        return;
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.modified < b.modified; });
    for (const File &file : files) {
        if (total <= limit)
            break;
        if (QFile::remove(file.path))
            total -= file.size;
    }
}

void renew(const QString &path)
{
    QFile file(path);
    const QDateTime now = QDateTime::currentDateTime();
    if (QFileInfo(file).lastModified().daysTo(now) >= 1 && file.open(QIODevice::ReadWrite))
        file.setFileTime(now, QFileDevice::FileModificationTime);
}

} // namespace

struct ImageCache::Download {
    bool finished = false;
    bool stored = false;
    QList<QPointer<Wakeup>> waiters;
};

ImageCache::ImageCache(const QString &directory, std::shared_ptr<HTTPClient> client, QObject *parent)
    : QObject(parent), m_directory(directory), m_client(std::move(client))
{
    m_directory.mkpath(QStringLiteral("."));
    QThreadPool::globalInstance()->start([path = m_directory.path()] { trimFolder(path, maximumCacheBytes); });
}

ImageCache::~ImageCache() = default;

ImageCache &ImageCache::shared()
{
    if (!sharedCache) {
        sharedCache = new ImageCache(defaultDirectory(), std::make_shared<URLSessionHTTPClient>(),
                                     QCoreApplication::instance());
    }
    return *sharedCache;
}

void ImageCache::setShared(ImageCache *cache)
{
    sharedCache = cache;
}

ImageCache *ImageCache::create(QQmlEngine *, QJSEngine *)
{
    ImageCache *cache = &shared();
    QJSEngine::setObjectOwnership(cache, QJSEngine::CppOwnership);
    return cache;
}

QString ImageCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageCache::setLocalFolder(const QString &folder)
{
    m_localFolder = folder;
}

QString ImageCache::cachePath(const QUrl &url) const
{
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    // The name never comes from the address itself, so no address can point outside the folder.
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return m_directory.filePath(QString::fromLatin1(digest));
}

QString ImageCache::allowedLocalPath(const QUrl &url) const
{
    if (m_localFolder.isEmpty() || !url.isLocalFile())
        return {};
    const QString folder = QFileInfo(m_localFolder).canonicalFilePath();
    const QFileInfo file(url.toLocalFile());
    // Canonical paths resolve "..", and links that lead out of the folder.
    const QString path = file.canonicalFilePath();
    if (folder.isEmpty() || path.isEmpty() || !file.isFile() || !path.startsWith(folder + QLatin1Char('/')))
        return {};
    return path;
}

QCoro::Task<QString> ImageCache::localFile(QUrl url, std::stop_token stop)
{
    if (url.isLocalFile()) {
        const QString path = allowedLocalPath(url);
        if (path.isEmpty())
            throw ImageUnavailable();
        co_return path;
    }
    const QString path = cachePath(url);
    if (path.isEmpty())
        throw ImageUnavailable();
    if (QFileInfo::exists(path)) {
        renew(path);
        co_return path;
    }

    std::shared_ptr<Download> state = m_downloads.value(path);
    if (!state) {
        state = std::make_shared<Download>();
        m_downloads.insert(path, state);
        // Not bound to this request: the picture is stored for the next view even if this one goes.
        download(QPointer<ImageCache>(this), m_client, url, path, state);
    }
    if (!state->finished) {
        Wakeup wakeup;
        state->waiters.append(&wakeup);
        std::stop_callback wakeOnStop(stop, [&wakeup] { wakeup.fireLater(); });
        co_await qCoro(&wakeup, &Wakeup::fired);
    }
    if (stop.stop_requested())
        throw Cancelled();
    if (!state->stored)
        throw ImageUnavailable();
    co_return path;
}

QCoro::Task<> ImageCache::download(QPointer<ImageCache> cache, std::shared_ptr<HTTPClient> client, QUrl url,
                                   QString path, std::shared_ptr<Download> state)
{
    try {
        HttpRequest request;
        request.url = url;
        request.timeout = std::chrono::seconds(30);
        request.setHeader("Accept", "image/*");
        const HttpResult result = co_await client->send(request);
        const QByteArray &body = result.body;
        if (result.response.statusCode != 200 || body.isEmpty() || body.size() > maximumPictureBytes
            || !PictureDecoder::isPicture(body)) {
            qCDebug(lcImages) << "Not stored: status" << result.response.statusCode << "with" << body.size() << "bytes";
        } else {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit())
                state->stored = true;
            else
                qCWarning(lcImages) << "The picture cache could not be written:" << file.errorString();
        }
    } catch (const std::exception &error) {
        qCDebug(lcImages) << "A picture could not be fetched:" << error.what();
    }
    state->finished = true;
    if (cache)
        cache->m_downloads.remove(path);
    for (const QPointer<Wakeup> &waiter : std::as_const(state->waiters)) {
        if (waiter)
            waiter->fireLater();
    }
}

} // namespace tunora

#include "ImageCache.h"

#include "HTTPClient.h"
#include "PictureAddress.h"
#include "PictureDecoder.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

Q_LOGGING_CATEGORY(lcImages, "tunora.images")

namespace tunora {

namespace {

QPointer<ImageCache> sharedCache;

const QString freshnessSuffix = QStringLiteral(".meta");

// Oldest first until the folder fits; a hit renews a file's time, so what is shown stays. A
// picture's freshness record goes with it. Returns what the folder holds afterwards.
qint64 trimFolder(const QString &directory, qint64 limit)
{
    struct File {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<File> pictures;
    QHash<QString, qint64> records; // freshness records by the path of their picture
    qint64 total = 0;
    QDirIterator it(directory, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        total += info.size();
        if (info.filePath().endsWith(freshnessSuffix))
            records.insert(info.filePath().chopped(freshnessSuffix.size()), info.size());
        else
            pictures.push_back({info.filePath(), info.size(), info.lastModified()});
    }
    for (const File &picture : pictures)
        records.remove(picture.path);
    for (auto record = records.cbegin(); record != records.cend(); ++record) {
        // A record whose picture is gone.
        if (QFile::remove(record.key() + freshnessSuffix))
            total -= record.value();
    }
    if (total <= limit)
        return total;
    std::sort(pictures.begin(), pictures.end(), [](const File &a, const File &b) { return a.modified < b.modified; });
    for (const File &picture : pictures) {
        if (total <= limit)
            break;
        const QFileInfo record(picture.path + freshnessSuffix);
        const qint64 recordSize = record.exists() ? record.size() : 0;
        if (QFile::remove(picture.path)) {
            total -= picture.size;
            if (recordSize > 0 && QFile::remove(record.filePath()))
                total -= recordSize;
        }
    }
    return total;
}

// A hit renews a file's time, at most once a day; `modified` is its time as last seen, which is
// moved on. Never makes a file that is gone.
void renew(const QString &path, QDateTime &modified)
{
    QFile file(path);
    const QDateTime now = QDateTime::currentDateTime();
    if (!modified.isValid() || modified.daysTo(now) < 1)
        return;
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && file.setFileTime(now, QFileDevice::FileModificationTime))
        modified = now;
}

// How long a stored picture may be shown without asking the server again, and how to ask.
struct Freshness {
    QDateTime checked;                  // when the server last answered for it
    std::optional<qint64> lifetime;     // seconds; none: the server set no expiry
    QByteArray etag;
    QByteArray lastModified;

    bool isStale(const QDateTime &now) const { return lifetime && checked.addSecs(*lifetime) <= now; }
};

std::optional<QDateTime> httpDate(const QByteArray &text)
{
    // The one form servers send (RFC 9110's IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    return date;
}

// The lifetime the response's caching headers give, if they give one.
std::optional<qint64> lifetimeOf(const HttpResponse &response)
{
    const QByteArray cacheControl = response.header("Cache-Control").toLower();
    std::optional<qint64> maxAge;
    for (const QByteArray &part : cacheControl.split(',')) {
        const QByteArray directive = part.trimmed();
        if (directive == "no-cache" || directive == "no-store")
            return 0;
        if (directive.startsWith("max-age=")) {
            bool ok = false;
            const qint64 seconds = directive.mid(8).trimmed().replace('"', "").toLongLong(&ok);
            maxAge = ok && seconds > 0 ? seconds : 0;
        }
    }
    if (maxAge) {
        bool ok = false;
        const qint64 age = response.header("Age").trimmed().toLongLong(&ok);
        return ok && age > 0 ? std::max<qint64>(0, *maxAge - age) : *maxAge;
    }
    const QByteArray expiresText = response.header("Expires");
    if (expiresText.isNull())
        return std::nullopt;
    // An Expires that is no date ("0") means already expired.
    const std::optional<QDateTime> expires = httpDate(expiresText);
    const std::optional<QDateTime> date = httpDate(response.header("Date"));
    if (!expires || !date)
        return 0;
    return std::max<qint64>(0, date->secsTo(*expires));
}

Freshness readFreshness(const QString &picturePath)
{
    QFile file(picturePath + freshnessSuffix);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    Freshness freshness;
    freshness.checked = QDateTime::fromMSecsSinceEpoch(record.value(QLatin1String("checked")).toInteger(), Qt::UTC);
    if (record.value(QLatin1String("lifetime")).isDouble())
        freshness.lifetime = record.value(QLatin1String("lifetime")).toInteger();
    freshness.etag = record.value(QLatin1String("etag")).toString().toLatin1();
    freshness.lastModified = record.value(QLatin1String("lastModified")).toString().toLatin1();
    return freshness;
}

// Without a record (and without validators or an expiry) a picture simply never goes stale.
void writeFreshness(const QString &picturePath, const Freshness &freshness)
{
    const QString path = picturePath + freshnessSuffix;
    if (!freshness.lifetime && freshness.etag.isEmpty() && freshness.lastModified.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonObject record{{"checked", freshness.checked.toMSecsSinceEpoch()}};
    if (freshness.lifetime)
        record.insert(QLatin1String("lifetime"), *freshness.lifetime);
    if (!freshness.etag.isEmpty())
        record.insert(QLatin1String("etag"), QString::fromLatin1(freshness.etag));
    if (!freshness.lastModified.isEmpty())
        record.insert(QLatin1String("lastModified"), QString::fromLatin1(freshness.lastModified));
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        qCWarning(lcImages) << "A picture's freshness could not be written:" << file.errorString();
}

// A validator is sent back as it came; one that could split the request's headers is not.
bool isHeaderValue(const QByteArray &value)
{
    return !value.isEmpty() && !value.contains('\r') && !value.contains('\n');
}

} // namespace

struct ImageCache::Record {
    Freshness freshness;
    QDateTime modified;
    quint64 version = 0;
};

struct ImageCache::Download {
    bool finished = false;
    bool stored = false;
    QList<QPointer<Wakeup>> waiters;
};

ImageCache::ImageCache(const QString &directory, std::shared_ptr<HTTPClient> client, QObject *parent,
                       qint64 maximumBytes)
    : QObject(parent)
    , m_directory(directory)
    , m_client(std::move(client))
    , m_maximumBytes(maximumBytes)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_returnFreedMemory.setSingleShot(true);
    m_returnFreedMemory.setInterval(std::chrono::milliseconds(500));
    connect(&m_returnFreedMemory, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
    m_directory.mkpath(QStringLiteral("."));
    startTrim();
}

void ImageCache::returnFreedMemorySoon()
{
    // Pictures are decoded on the pool's threads, through buffers larger than what is kept: the
    // heaps they leave with holes stay resident until given back. Not per picture: once a burst
    // of them (a page's covers) has settled.
    m_returnFreedMemory.start();
}

ImageCache::~ImageCache() = default;

void ImageCache::startTrim()
{
    m_trimming = true;
    m_storedDuringTrim = 0;
    QThreadPool::globalInstance()->start([path = m_directory.path(), limit = m_maximumBytes, self = QPointer(this)] {
        const qint64 total = trimFolder(path, limit);
        // The pointer is only read on the main thread, where the cache lives and dies.
        if (auto *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [self, total] {
                if (!self)
                    return;
                self->m_trimming = false;
                self->m_folderBytes = total + self->m_storedDuringTrim;
                Q_EMIT self->trimmed();
                if (self->m_folderBytes > self->m_maximumBytes)
                    self->startTrim();
            }, Qt::QueuedConnection);
        }
    });
}

void ImageCache::stored(qint64 bytes)
{
    m_folderBytes += bytes;
    if (m_trimming)
        m_storedDuringTrim += bytes;
    else if (m_folderBytes > m_maximumBytes)
        startTrim();
}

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

ImageCache *ImageCache::sharedIfSet()
{
    return sharedCache;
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
    if (!isPictureAddress(url))
        return {};
    if (const auto known = m_paths.constFind(url); known != m_paths.cend())
        return *known;
    // The name never comes from the address itself, so no address can point outside the folder.
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    const QString path = m_directory.filePath(QString::fromLatin1(digest));
    if (m_paths.size() >= 20'000)
        m_paths.clear();
    m_paths.insert(url, path);
    return path;
}

void ImageCache::forget(const QString &path)
{
    m_records.remove(path);
}

ImageCache::Record &ImageCache::remember(const QString &path, Record record)
{
    if (m_records.size() >= 20'000)
        m_records.clear();
    record.version = ++m_lastVersion;
    return **m_records.insert(path, std::make_shared<Record>(std::move(record)));
}

bool ImageCache::isFreshOnDisk(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        forget(path);
        return false;
    }
    const auto record = m_records.constFind(path);
    Record &known = record != m_records.cend() ? **record : remember(path, Record{readFreshness(path), {}, 0});
    if (known.freshness.isStale(m_now()))
        return false;
    known.modified = file.lastModified();
    renew(path, known.modified);
    return true;
}

std::optional<ImageCache::Decoded> ImageCache::decoded(const QUrl &url, const QString &look)
{
    const QString path = cachePath(url);
    if (path.isEmpty())
        return std::nullopt;
    KeptPicture *kept = m_decoded.object(path + QLatin1Char('\n') + look);
    if (!kept)
        return std::nullopt;
    const auto record = m_records.find(path);
    if (record == m_records.end() || (*record)->version != kept->version || (*record)->freshness.isStale(m_now()))
        return std::nullopt;
    renew(path, (*record)->modified);
    return kept->decoded;
}

ImageCache::DecodeTicket ImageCache::decodeTicket(const QUrl &url) const
{
    const QString path = cachePath(url);
    const auto record = m_records.constFind(path);
    if (path.isEmpty() || record == m_records.cend())
        return {};
    return {path, (*record)->version};
}

void ImageCache::keepDecoded(const DecodeTicket &ticket, const QString &look, Decoded decoded)
{
    if (ticket.path.isEmpty() || (decoded.picture.isNull() && decoded.drawn.isNull()))
        return;
    const auto record = m_records.constFind(ticket.path);
    if (record == m_records.cend() || (*record)->version != ticket.version)
        return;
    const qint64 bytes = decoded.picture.sizeInBytes() + decoded.drawn.sizeInBytes();
    m_decoded.insert(ticket.path + QLatin1Char('\n') + look,
                     new KeptPicture{std::move(decoded), ticket.version}, bytes);
    returnFreedMemorySoon();
}

std::shared_ptr<void> ImageCache::countLoadInView()
{
    ++m_loadsInView;
    Q_EMIT loadsInViewChanged();
    return std::shared_ptr<void>(nullptr, [cache = QPointer<ImageCache>(this)](void *) {
        if (!cache)
            return;
        --cache->m_loadsInView;
        Q_EMIT cache->loadsInViewChanged();
    });
}

void ImageCache::setDecodedLimit(qint64 bytes)
{
    m_decoded.setMaxCost(bytes);
}

void ImageCache::releaseDecoded(qint64 keptBytes)
{
    // QCache drops its least recently used pictures at once when its limit is lowered.
    const qint64 limit = m_decoded.maxCost();
    m_decoded.setMaxCost(std::min(keptBytes, limit));
    m_decoded.setMaxCost(limit);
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
    if (isFreshOnDisk(path))
        co_return path;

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
    // What the download wrote, and the picture's time, for the cache's memory.
    std::optional<Record> written;
    try {
        // A stale copy is asked for again with its validators, and kept if the server says it stands.
        const bool cached = QFileInfo::exists(path);
        const Freshness previous = cached ? readFreshness(path) : Freshness{};
        HttpRequest request;
        request.url = url;
        request.timeout = std::chrono::seconds(30);
        request.setHeader("Accept", "image/*");
        if (cached && isHeaderValue(previous.etag))
            request.setHeader("If-None-Match", previous.etag);
        if (cached && isHeaderValue(previous.lastModified))
            request.setHeader("If-Modified-Since", previous.lastModified);
        const HttpResult result = co_await client->send(request);
        const QDateTime now = cache ? cache->m_now() : QDateTime::currentDateTimeUtc();
        const QByteArray &body = result.body;
        const int status = result.response.statusCode;
        if (status == 304 && cached) {
            Freshness renewed = previous;
            renewed.checked = now;
            if (const std::optional<qint64> lifetime = lifetimeOf(result.response))
                renewed.lifetime = lifetime;
            if (isHeaderValue(result.response.header("ETag")))
                renewed.etag = result.response.header("ETag");
            if (isHeaderValue(result.response.header("Last-Modified")))
                renewed.lastModified = result.response.header("Last-Modified");
            writeFreshness(path, renewed);
            QDateTime modified = QFileInfo(path).lastModified();
            renew(path, modified);
            written = Record{renewed, modified, 0};
            state->stored = true;
        } else if (status != 200 || body.isEmpty() || body.size() > maximumPictureBytes) {
            qCDebug(lcImages) << "Not stored: status" << status << "with" << body.size() << "bytes";
        } else {
            // Checked and written off the GUI thread: a grid scrolling into new pictures stores many,
            // and each write waits for the disk.
            const Freshness freshness{now, lifetimeOf(result.response), result.response.header("ETag"),
                                      result.response.header("Last-Modified")};
            struct Outcome {
                bool isPicture = false;
                bool written = false;
                QString error;
            };
            auto writing = QtConcurrent::run([body = result.body, path, freshness]() -> Outcome {
                Outcome outcome;
                outcome.isPicture = PictureDecoder::isPicture(body);
                if (!outcome.isPicture)
                    return outcome;
                QSaveFile file(path);
                outcome.written = file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit();
                if (outcome.written)
                    writeFreshness(path, freshness);
                else
                    outcome.error = file.errorString();
                return outcome;
            });
            const Outcome outcome = co_await writing;
            if (!outcome.isPicture) {
                qCDebug(lcImages) << "Not stored: status" << status << "with" << body.size() << "bytes";
            } else if (!outcome.written) {
                qCWarning(lcImages) << "The picture cache could not be written:" << outcome.error;
            } else {
                state->stored = true;
                written = Record{freshness, QDateTime::currentDateTime(), 0};
                if (cache)
                    cache->stored(body.size());
            }
        }
    } catch (const std::exception &error) {
        qCDebug(lcImages) << "A picture could not be fetched:" << error.what();
    }
    // Without an answer that replaces it, a stale copy is still better than nothing.
    if (!state->stored && QFileInfo::exists(path))
        state->stored = true;
    state->finished = true;
    if (cache) {
        cache->m_downloads.remove(path);
        // A new version either way: the decoded copies of a picture it replaced go with it.
        cache->forget(path);
        if (written)
            cache->remember(path, std::move(*written));
    }
    for (const QPointer<Wakeup> &waiter : std::as_const(state->waiters)) {
        if (waiter)
            waiter->fireLater();
    }
}

} // namespace tunora

#include "ArtworkAverageColor.h"

#include "HTTPClient.h"
#include "ImageCache.h"
#include "UserFacingError.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace tunora {

std::optional<QColor> averageColor(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    quint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *pixel = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, pixel += 4) {
            red += pixel[0];
            green += pixel[1];
            blue += pixel[2];
        }
    }
    const double count = double(rgba.width()) * rgba.height();
    const auto channel = [count](quint64 sum) { return std::clamp(int(std::lround(double(sum) / count)), 0, 255); };
    return QColor(channel(red), channel(green), channel(blue));
}

namespace {

// A picture's bytes within the picture cache's limits, decoded only when its pixels fit them too.
std::optional<QColor> averageOfPicture(const QByteArray &data)
{
    if (data.size() > ImageCache::maximumPictureBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > ImageCache::maximumDecodedBytes)
        return std::nullopt;
    return averageColor(reader.read());
}

std::optional<QColor> averageOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ImageCache::maximumPictureBytes)
        return std::nullopt;
    return averageOfPicture(file.read(ImageCache::maximumPictureBytes + 1));
}

} // namespace

QCoro::Task<std::optional<QColor>> averageArtworkColor(HTTPClient &client, std::optional<QUrl> url,
                                                       std::stop_token stop)
{
    if (!url || !url->isValid() || url->isEmpty())
        co_return std::nullopt;
    // A downloaded cover measures itself, so an offline song gets its own colour too. Only what
    // the picture cache lets views show is read (a row could name a device or a pipe), and off
    // the main thread.
    if (url->isLocalFile()) {
        const QString path = ImageCache::shared().allowedLocalPath(*url);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return co_await QtConcurrent::run(averageOfFile, path);
    }
    HttpRequest request;
    request.url = *url;
    HttpResult result;
    try {
        result = co_await client.send(std::move(request), stop);
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (result.response.statusCode != 200 || stop.stop_requested())
        co_return std::nullopt;
    co_return co_await QtConcurrent::run(averageOfPicture, result.body);
}

} // namespace tunora

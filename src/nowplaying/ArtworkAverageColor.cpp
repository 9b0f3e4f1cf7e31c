#include "ArtworkAverageColor.h"

#include "HTTPClient.h"
#include "UserFacingError.h"

#include <QCoroFuture>
#include <QFile>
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

std::optional<QColor> averageOfPicture(const QByteArray &data)
{
    return averageColor(QImage::fromData(data));
}

} // namespace

QCoro::Task<std::optional<QColor>> averageArtworkColor(HTTPClient &client, std::optional<QUrl> url,
                                                       std::stop_token stop)
{
    if (!url || !url->isValid() || url->isEmpty())
        co_return std::nullopt;
    // A downloaded cover measures itself, so an offline song gets its own colour too.
    if (url->isLocalFile()) {
        QFile file(url->toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        const QByteArray data = file.readAll();
        co_return co_await QtConcurrent::run(averageOfPicture, data);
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

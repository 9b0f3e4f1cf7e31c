#include "PictureDecoder.h"

#include "ImageBlur.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace tunora::PictureDecoder {

namespace {

// A blurred layer is drawn from this many pixels across, whatever its size on screen.
constexpr int blurredWidth = 48;

bool isSvg(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(4096).trimmed();
    return (head.startsWith("<svg") || head.startsWith("<?xml") || head.startsWith("<!--"))
        && head.contains("<svg");
}

QSize covering(QSize picture, QSize fill)
{
    if (picture.isEmpty() || fill.isEmpty())
        return picture;
    return picture.scaled(fill, Qt::KeepAspectRatioByExpanding);
}

QImage renderSvg(const QByteArray &bytes, QSize fill)
{
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        size = QSize(24, 24);
    if (!fill.isEmpty())
        size = covering(size, fill);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage readBitmap(const QByteArray &bytes, QSize fill)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const QSize target = covering(size, fill);
    // Scaling while reading is much cheaper for large JPEG files than decoding them whole.
    if (target.isValid() && !fill.isEmpty() && target.width() < size.width())
        reader.setScaledSize(target);
    return reader.read();
}

} // namespace

bool isPicture(const QByteArray &bytes)
{
    if (isSvg(bytes))
        return QSvgRenderer(bytes).isValid();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

QImage decode(const QString &path, QSize fill, qreal blurRadius)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (blurRadius <= 0)
        return isSvg(bytes) ? renderSvg(bytes, fill) : readBitmap(bytes, fill);

    QImage image = isSvg(bytes) ? renderSvg(bytes, QSize(blurredWidth, blurredWidth)) : readBitmap(bytes, QSize(blurredWidth, 1));
    if (image.isNull())
        return {};
    if (image.width() > blurredWidth)
        image = image.scaledToWidth(blurredWidth, Qt::SmoothTransformation);
    const qreal scale = fill.width() > 0 ? qreal(image.width()) / fill.width() : 1.0;
    return blurImage(image, std::max<qreal>(0.5, blurRadius * scale));
}

} // namespace tunora::PictureDecoder

#include "PictureDecoder.h"

#include "ImageBlur.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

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

// The centred part of `picture` with the shape of `frame`.
QRect centredPart(QSize picture, QSize frame)
{
    if (qint64(picture.width()) * frame.height() > qint64(frame.width()) * picture.height()) {
        const int width = std::max(1, int(std::lround(double(picture.height()) * frame.width() / frame.height())));
        return QRect((picture.width() - width) / 2, 0, width, picture.height());
    }
    const int height = std::max(1, int(std::lround(double(picture.width()) * frame.height() / frame.width())));
    return QRect(0, (picture.height() - height) / 2, picture.width(), height);
}

// The part a frame of `fill` pixels shows, at those pixels: a 1600 x 400 picture in a 320 x 220
// card is read as 320 x 220, not as the 880 x 220 that covers the card (a third of it shown).
QImage readBitmap(const QByteArray &bytes, QSize fill)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const Reading reading = readingFor(reader.size(), reader.transformation(), fill);
    // Given before the read, the reader decodes only the part, and a JPEG at a fraction of its size.
    if (reading.clip.isValid())
        reader.setClipRect(reading.clip);
    if (reading.scaled.isValid())
        reader.setScaledSize(reading.scaled);
    return reader.read();
}

// The whole picture, `width` pixels across (never enlarged).
QImage readWhole(const QByteArray &bytes, int width)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
    return reader.read();
}

} // namespace

Reading readingFor(QSize stored, QImageIOHandler::Transformations transformation, QSize fill)
{
    if (stored.isEmpty() || fill.isEmpty())
        return {};
    // The frame in the file's own orientation, in which the reader takes the clip and the size.
    const QSize frame = transformation & QImageIOHandler::TransformationRotate90 ? fill.transposed() : fill;
    const QRect part = centredPart(stored, frame);
    return {part.size() == stored ? QRect() : part, part.width() > frame.width() ? frame : QSize()};
}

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

    QImage image = isSvg(bytes) ? renderSvg(bytes, QSize(blurredWidth, blurredWidth)) : readWhole(bytes, blurredWidth);
    if (image.isNull())
        return {};
    if (image.width() > blurredWidth)
        image = image.scaledToWidth(blurredWidth, Qt::SmoothTransformation);
    const qreal scale = fill.width() > 0 ? qreal(image.width()) / fill.width() : 1.0;
    return blurImage(image, std::max<qreal>(0.5, blurRadius * scale));
}

} // namespace tunora::PictureDecoder

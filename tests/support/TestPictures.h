#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>

namespace tunora::test {

// The colour `picture`, a grab of the window, shows at `where` in `item`.
inline QColor pixelOf(const QImage &picture, QQuickItem *item, QPointF where)
{
    return picture.pixelColor(item->mapToScene(where).toPoint());
}

// How bright a colour is, as the sum of its channels.
inline int sumOf(QColor colour)
{
    return colour.red() + colour.green() + colour.blue();
}

// `image` as the bytes of a PNG file.
inline QByteArray pngFile(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace tunora::test

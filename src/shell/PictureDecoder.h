#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <QString>

namespace tunora {

// Reading pictures off disk, away from the GUI thread: bitmaps through Qt's image readers,
// vector drawings through Qt SVG.
namespace PictureDecoder {

// Whether the bytes form a picture we can read (a bitmap format or an SVG document).
bool isPicture(const QByteArray &bytes);

// How a bitmap is read for a frame of `fill` pixels that it covers, centred: the part of it the
// frame shows (`clip`, in the file's own pixels, before the `transformation` its file asks for)
// read at the frame's own pixels (`scaled`), so that no more of it is ever decoded than is shown.
// Never enlarged: a part smaller than the frame is read as it is (no `scaled`). Null members read
// the whole picture, or at its own size.
struct Reading {
    QRect clip;
    QSize scaled;
};
Reading readingFor(QSize stored, QImageIOHandler::Transformations transformation, QSize fill);

// The picture at `path`, read for a frame of `fill` pixels that it covers (see readingFor; a
// drawing is drawn at the size that covers it). With `blurRadius` above 0 (in pixels of `fill`), a
// small blurred copy of the whole picture instead, to be drawn enlarged. A null image when the file
// cannot be read.
QImage decode(const QString &path, QSize fill, qreal blurRadius);

} // namespace PictureDecoder

} // namespace tunora

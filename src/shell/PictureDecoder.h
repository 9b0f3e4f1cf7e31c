#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace tunora {

// Reading pictures off disk, away from the GUI thread: bitmaps through Qt's image readers,
// vector drawings through Qt SVG.
namespace PictureDecoder {

// Whether the bytes form a picture we can read (a bitmap format or an SVG document).
bool isPicture(const QByteArray &bytes);

// The picture at `path`, scaled to cover `fill` pixels (never enlarged beyond its own size, except
// a drawing, which is drawn at that size). With `blurRadius` above 0 (in pixels of `fill`), a small
// blurred copy instead, to be drawn enlarged. A null image when the file cannot be read.
QImage decode(const QString &path, QSize fill, qreal blurRadius);

} // namespace PictureDecoder

} // namespace tunora

#pragma once

#include <QImage>

namespace tunora {

// A soft blur close to a Gaussian of standard deviation `radius` pixels (three box passes).
// The result is premultiplied ARGB of the same size; edges fade as if the picture continued.
QImage blurImage(const QImage &image, qreal radius);

// How many pixels away a blur of `radius` (as blurImage's and blurCoverage's) still draws from.
int blurReach(qreal radius);

// The same blur of a coverage mask (Format_Alpha8), a quarter of the work of a colour picture's.
QImage blurCoverage(const QImage &coverage, qreal radius);

// A coverage mask (Format_Alpha8) painted in `color`, its alpha scaled by the coverage: a
// shadow's picture from its blurred shape. Premultiplied ARGB.
QImage tintedCoverage(const QImage &coverage, QRgb color);

} // namespace tunora

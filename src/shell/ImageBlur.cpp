#include "ImageBlur.h"

#include <QtMath>

#include <algorithm>
#include <vector>

namespace tunora {

namespace {

// One running-sum box pass along rows (or columns) of premultiplied ARGB32 pixels.
void boxPass(const QRgb *source, QRgb *target, int length, int count, int step, int stride, int radius)
{
    const int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const QRgb *in = source + line * stride;
        QRgb *out = target + line * stride;
        auto pixel = [&](int i) { return in[std::clamp(i, 0, length - 1) * step]; };
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = pixel(i);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            out[i * step] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            const QRgb leaving = pixel(i - radius);
            const QRgb entering = pixel(i + radius + 1);
            sum[0] += qAlpha(entering) - qAlpha(leaving);
            sum[1] += qRed(entering) - qRed(leaving);
            sum[2] += qGreen(entering) - qGreen(leaving);
            sum[3] += qBlue(entering) - qBlue(leaving);
        }
    }
}

// The same pass over one byte a pixel, dividing by a multiply: exact here, as a sum never
// exceeds 255 times a window of a few hundred pixels.
void coveragePass(const uchar *source, uchar *target, int length, int count, qsizetype step, qsizetype stride,
                  int radius)
{
    const quint64 reciprocal = (quint64(1) << 32) / quint64(2 * radius + 1) + 1;
    for (int line = 0; line < count; ++line) {
        const uchar *in = source + line * stride;
        uchar *out = target + line * stride;
        auto value = [&](int i) { return quint32(in[std::clamp(i, 0, length - 1) * step]); };
        quint32 sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += value(i);
        for (int i = 0; i < length; ++i) {
            out[i * step] = uchar((sum * reciprocal) >> 32);
            sum += value(i + radius + 1) - value(i - radius);
        }
    }
}

// Three boxes of this half-width have about the variance of the Gaussian asked for.
int boxRadius(qreal radius)
{
    return std::max(1, qRound((std::sqrt(4.0 * radius * radius + 1.0) - 1.0) / 2.0));
}

} // namespace

int blurReach(qreal radius)
{
    return radius > 0 ? 3 * boxRadius(radius) : 0;
}

QImage blurCoverage(const QImage &coverage, qreal radius)
{
    QImage result = coverage.convertToFormat(QImage::Format_Alpha8);
    if (result.isNull() || radius <= 0)
        return result;
    const int box = boxRadius(radius);
    const int width = result.width();
    const int height = result.height();
    // Lines of bytes are padded: both passes step by the image's own line length.
    const qsizetype line = result.bytesPerLine();
    uchar *pixels = result.bits();
    std::vector<uchar> scratch(size_t(line) * size_t(height));
    for (int pass = 0; pass < 3; ++pass) {
        coveragePass(pixels, scratch.data(), width, height, 1, line, box);
        coveragePass(scratch.data(), pixels, height, width, line, 1, box);
    }
    return result;
}

QImage tintedCoverage(const QImage &coverage, QRgb color)
{
    QImage tinted(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tinted.height(); ++y) {
        const uchar *in = coverage.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            const int alpha = (in[x] * qAlpha(color) + 127) / 255;
            out[x] = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), alpha));
        }
    }
    return tinted;
}

QImage blurImage(const QImage &image, qreal radius)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull() || radius <= 0)
        return result;
    const int box = boxRadius(radius);
    const int width = result.width();
    const int height = result.height();
    // 32-bit lines need no padding, so the pixels are one packed array.
    auto *pixels = reinterpret_cast<QRgb *>(result.bits());
    std::vector<QRgb> scratch(size_t(width) * size_t(height));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(pixels, scratch.data(), width, height, 1, width, box);
        boxPass(scratch.data(), pixels, height, width, width, 1, box);
    }
    return result;
}

} // namespace tunora

#include "CompactCount.h"

#include <algorithm>

namespace tunora {

namespace {

// "%.1f" without a locale: QString::number always writes a point and rounds correctly, as printf.
QString oneDecimal(double value, QChar unit)
{
    return QString::number(value, 'f', 1) + unit;
}

} // namespace

QString formatCompactCount(qint64 count)
{
    if (count >= 1'000'000)
        return oneDecimal(double(count) / 1'000'000.0, u'M');
    if (count >= 1'000)
        return oneDecimal(double(count) / 1'000.0, u'K');
    return QString::number(count);
}

qint64 heartFigure(qint64 playCount, qint64 viewCount)
{
    return std::max(playCount / 4, viewCount / 3);
}

} // namespace tunora

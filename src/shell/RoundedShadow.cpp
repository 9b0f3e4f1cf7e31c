#include "RoundedShadow.h"

#include "ImageBlur.h"

#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>
#include <tuple>

namespace tunora {

namespace {

// Blurring is the costly part, and a grid of cards casts many equal shadows: they share one image.
// Painted items may paint on a render thread, one per window.
class ShadowCache {
public:
    // The item's size, colour, corner radius, blur radius and spread.
    using Key = std::tuple<qreal, qreal, QRgb, qreal, qreal, qreal>;

    QImage find(const Key &key)
    {
        const QMutexLocker lock(&m_mutex);
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->first == key) {
                m_entries.splice(m_entries.begin(), m_entries, entry);
                return entry->second;
            }
        }
        return {};
    }

    void insert(const Key &key, const QImage &shadow)
    {
        const QMutexLocker lock(&m_mutex);
        m_entries.emplace_front(key, shadow);
        if (m_entries.size() > capacity)
            m_entries.pop_back();
    }

private:
    static constexpr std::size_t capacity = 32;
    QMutex m_mutex;
    std::list<std::pair<Key, QImage>> m_entries;
};

ShadowCache &shadowCache()
{
    static ShadowCache cache;
    return cache;
}

} // namespace

RoundedShadow::RoundedShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::transparent);
}

qreal RoundedShadow::spread() const
{
    return std::ceil(m_blurRadius * 2) + std::ceil(std::max(std::abs(m_offsetX), std::abs(m_offsetY)));
}

void RoundedShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    invalidate();
}

void RoundedShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    invalidate();
}

void RoundedShadow::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(m_blurRadius, radius))
        return;
    m_blurRadius = radius;
    Q_EMIT blurRadiusChanged();
    Q_EMIT spreadChanged();
    invalidate();
}

void RoundedShadow::setOffsetX(qreal offset)
{
    if (qFuzzyCompare(m_offsetX, offset))
        return;
    m_offsetX = offset;
    Q_EMIT offsetXChanged();
    Q_EMIT spreadChanged();
    invalidate();
}

void RoundedShadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_offsetY, offset))
        return;
    m_offsetY = offset;
    Q_EMIT offsetYChanged();
    Q_EMIT spreadChanged();
    invalidate();
}

void RoundedShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        invalidate();
}

void RoundedShadow::invalidate()
{
    m_shadow = QImage();
    update();
}

void RoundedShadow::paint(QPainter *painter)
{
    const qreal margin = spread();
    const QRectF shape = boundingRect().adjusted(margin, margin, -margin, -margin);
    if (shape.isEmpty())
        return;
    const QSize size = boundingRect().size().toSize();
    const ShadowCache::Key key{width(), height(), m_color.rgba(), m_radius, m_blurRadius, margin};
    if (m_shadow.isNull())
        m_shadow = shadowCache().find(key);
    if (m_shadow.isNull()) {
        QImage mask(size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(m_color);
        const qreal radius = std::min({m_radius, shape.width() / 2, shape.height() / 2});
        maskPainter.drawRoundedRect(shape, radius, radius);
        maskPainter.end();
        m_shadow = blurImage(mask, m_blurRadius / 2);
        shadowCache().insert(key, m_shadow);
    }
    painter->drawImage(QPointF(m_offsetX, m_offsetY), m_shadow);
}

} // namespace tunora

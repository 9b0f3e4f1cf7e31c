#include "RoundedShadow.h"

#include "ImageBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tunora {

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
    if (m_shadow.isNull()) {
        QImage mask(boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(m_color);
        const qreal radius = std::min({m_radius, shape.width() / 2, shape.height() / 2});
        maskPainter.drawRoundedRect(shape, radius, radius);
        maskPainter.end();
        m_shadow = blurImage(mask, m_blurRadius / 2);
    }
    painter->drawImage(QPointF(m_offsetX, m_offsetY), m_shadow);
}

} // namespace tunora

#include "RoundedGradient.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tunora {

RoundedGradient::RoundedGradient(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
}

void RoundedGradient::setStartColor(const QColor &color)
{
    if (m_startColor == color)
        return;
    m_startColor = color;
    Q_EMIT startColorChanged();
    update();
}

void RoundedGradient::setEndColor(const QColor &color)
{
    if (m_endColor == color)
        return;
    m_endColor = color;
    Q_EMIT endColorChanged();
    update();
}

void RoundedGradient::setMiddleColor(const QColor &color)
{
    if (m_middleColor == color)
        return;
    m_middleColor = color;
    Q_EMIT middleColorChanged();
    update();
}

void RoundedGradient::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedGradient::paint(QPainter *painter)
{
    const QRectF bounds = boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, m_startColor);
    if (m_middleColor.isValid())
        gradient.setColorAt(0.5, m_middleColor);
    gradient.setColorAt(1, m_endColor);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    const qreal radius = std::min({m_radius, bounds.width() / 2, bounds.height() / 2});
    painter->drawRoundedRect(bounds, radius, radius);
}

} // namespace tunora

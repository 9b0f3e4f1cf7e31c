#include "BillboardPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace tunora {

BillboardPicture::BillboardPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BillboardPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    const QString path = source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path()
                                                                   : source.toString();
    m_image = path.startsWith(QLatin1Char(':')) ? QImage(path) : QImage();
    Q_EMIT sourceChanged();
    update();
}

void BillboardPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void BillboardPicture::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF bounds = boundingRect();
    const qreal scale = std::max(bounds.width() / m_image.width(), bounds.height() / m_image.height());
    const QSizeF drawn = QSizeF(m_image.size()) * scale;
    // Right-aligned, centred vertically: the subject on the right stays in view.
    const QPointF origin(bounds.right() - drawn.width(), bounds.center().y() - drawn.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setClipPath(shape);
    painter->drawImage(QRectF(origin, drawn), m_image);
}

} // namespace tunora

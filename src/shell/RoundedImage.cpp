#include "RoundedImage.h"

#include "ImageCache.h"
#include "PictureDecoder.h"
#include "UserFacingError.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tunora {

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
}

void RoundedImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    reload();
}

void RoundedImage::setCache(ImageCache *cache)
{
    if (m_cache == cache)
        return;
    m_cache = cache;
    Q_EMIT cacheChanged();
    reload();
}

void RoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedImage::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(m_blurRadius, radius))
        return;
    m_blurRadius = radius;
    Q_EMIT blurRadiusChanged();
    reload();
}

void RoundedImage::setZoom(qreal zoom)
{
    if (qFuzzyCompare(m_zoom, zoom))
        return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
    update();
}

void RoundedImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    reload();
}

void RoundedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    reload();
}

QSize RoundedImage::neededPixels() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void RoundedImage::setStatus(Status status)
{
    if (m_status != status) {
        m_status = status;
        Q_EMIT statusChanged();
    }
    updateOpaque();
}

void RoundedImage::updateOpaque()
{
    const bool opaque = m_status == Status::Ready && !m_image.isNull() && !m_image.hasAlphaChannel();
    if (opaque == m_isOpaque)
        return;
    m_isOpaque = opaque;
    Q_EMIT isOpaqueChanged();
}

void RoundedImage::reload()
{
    if (!isComponentComplete())
        return;
    if (m_source.isEmpty() || !m_cache) {
        m_load.cancel();
        m_loaded.reset();
        m_image = QImage();
        update();
        setStatus(Status::Null);
        return;
    }
    const QSize needed = neededPixels();
    if (needed.isEmpty())
        return; // laid out later: geometryChange() starts the load

    const Load load{m_source, m_cache.data(), m_blurRadius};
    if (m_loaded == load) {
        // Decoded again only when the item outgrows the pixels it asked for; a picture that
        // could not be had is not asked for again at another size.
        const bool outgrown = needed.width() > m_requestedPixels.width() || needed.height() > m_requestedPixels.height();
        if (!outgrown || m_status == Status::Error)
            return;
    }
    if (m_loaded != load) {
        // Another picture: the old one must not stand in for it while it loads.
        m_image = QImage();
        update();
        setStatus(Status::Loading);
    }
    m_loaded = load;
    m_requestedPixels = needed;

    const qreal blurPixels = m_blurRadius * (m_requestedPixels.width() / width());
    m_load.start([self = QPointer<RoundedImage>(this), cache = m_cache, source = m_source,
                  pixels = m_requestedPixels, blurPixels](std::stop_token stop) -> QCoro::Task<> {
        QImage image;
        if (!cache)
            co_return;
        try {
            const QString path = co_await cache->localFile(source, stop);
            image = co_await QtConcurrent::run(&PictureDecoder::decode, path, pixels, blurPixels);
        } catch (const ImageUnavailable &) {
        }
        if (stop.stop_requested() || !self)
            co_return;
        self->m_image = image;
        self->update();
        self->setStatus(image.isNull() ? Status::Error : Status::Ready);
    });
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF bounds = boundingRect();
    const QSizeF picture = m_image.size();
    const qreal scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height()) * m_zoom;
    const QSizeF drawn = picture * scale;
    const QPointF origin = bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2);

    // A brush fill keeps the rounded edge antialiased, which a clip path would not.
    QBrush brush(m_image);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale));
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    const qreal radius = std::min({m_radius, bounds.width() / 2, bounds.height() / 2});
    painter->drawRoundedRect(bounds, radius, radius);
}

} // namespace tunora

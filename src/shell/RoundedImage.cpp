#include "RoundedImage.h"

#include "ImageCache.h"
#include "PictureDecoder.h"
#include "PictureNode.h"
#include "RoundedShadow.h"
#include "UserFacingError.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cstdlib>
#include <cmath>
#include <utility>

namespace tunora {

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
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
    reload();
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
    reload();
}

void RoundedImage::setOutlineColor(const QColor &color)
{
    if (m_outlineColor == color)
        return;
    m_outlineColor = color;
    Q_EMIT outlineColorChanged();
    update();
    reload();
}

void RoundedImage::setShadowColor(const QColor &color)
{
    if (m_shadowColor == color)
        return;
    m_shadowColor = color;
    Q_EMIT shadowChanged();
    update();
    // The picture's place moves when the shadow comes or goes.
    reload();
}

void RoundedImage::setShadowBlurRadius(qreal radius)
{
    if (qFuzzyCompare(m_shadowBlurRadius, radius))
        return;
    m_shadowBlurRadius = radius;
    Q_EMIT shadowChanged();
    reload();
    update();
}

void RoundedImage::setShadowOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_shadowOffsetY, offset))
        return;
    m_shadowOffsetY = offset;
    Q_EMIT shadowChanged();
    reload();
    update();
}

qreal RoundedImage::shadowSpread() const
{
    return m_shadowColor.alpha() > 0 ? roundedShadowSpread(m_shadowBlurRadius, 0, m_shadowOffsetY) : 0;
}

void RoundedImage::componentComplete()
{
    QQuickItem::componentComplete();
    reload();
}

void RoundedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
    reload();
}

void RoundedImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A picture waiting to come near watches the frames of the window it is in.
    if (change == ItemSceneChange && m_waitingForView) {
        stopWaiting();
        reload();
    }
    // A page is made before it is put in its window, and its pictures start loading meanwhile: the
    // ones it brings into view count as on their way there, so that what waits for them waits.
    if (change == ItemSceneChange && m_loadingFor && !m_loadInView && m_cache && isInWindow())
        m_loadInView = m_cache->countLoadInView();
    // A blurred copy is seen only while the sharp picture comes in: hidden, it keeps its small
    // picture and no copy of its size, framed again if it shows again.
    if (change == ItemVisibleHasChanged && m_blurRadius > 0) {
        if (!value.boolValue) {
            m_framed = QImage();
            m_framedFor.reset();
        }
        update();
    }
}

QSize RoundedImage::neededPixels() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSizeF shape = currentFrame().shape().size();
    if (shape.isEmpty())
        return {};
    return QSize(int(std::ceil(shape.width() * ratio)), int(std::ceil(shape.height() * ratio)));
}

bool RoundedImage::isNearWindow() const
{
    const QQuickWindow *shownIn = window();
    // Nothing tells where a window that is not shown will be looked at.
    if (!shownIn || !shownIn->isVisible())
        return true;
    const QRectF area(QPointF(0, 0), shownIn->size());
    const qreal across = area.width() * nearMargin;
    const qreal down = area.height() * nearMargin;
    return mapRectToScene(boundingRect()).intersects(area.adjusted(-across, -down, across, down));
}

bool RoundedImage::isInWindow() const
{
    const QQuickWindow *shownIn = window();
    // Not asked to be visible: a card is made before the grid it goes in shows.
    return shownIn && shownIn->isVisible()
        && mapRectToScene(boundingRect()).intersects(QRectF(QPointF(0, 0), shownIn->size()));
}

void RoundedImage::waitUntilNear()
{
    if (m_waitingForView || !window())
        return;
    // A page scrolled, a rail moved or the window grown: each is a new frame, after its animations.
    m_waitingForView = connect(window(), &QQuickWindow::afterAnimating, this, [this] {
        if (!isNearWindow() && (!m_cache || m_cache->loadsInView() > 0))
            return;
        stopWaiting();
        reload(Reading::Anywhere);
    });
}

void RoundedImage::stopWaiting()
{
    if (m_waitingForView)
        disconnect(m_waitingForView);
    m_waitingForView = {};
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
    const bool opaque = m_status == Status::Ready && m_pictureOpaque;
    if (opaque == m_isOpaque)
        return;
    m_isOpaque = opaque;
    Q_EMIT isOpaqueChanged();
}

void RoundedImage::dropPicture()
{
    m_load.cancel();
    m_loadInView.reset();
    m_loadingFor.reset();
    m_loaded.reset();
    m_image = QImage();
    m_pictureOpaque = false;
    m_framed = QImage();
    update();
}

void RoundedImage::reload(Reading reading)
{
    if (!isComponentComplete())
        return;
    if (m_source.isEmpty() || !m_cache) {
        stopWaiting();
        dropPicture();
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
        // A sharp picture keeps no decoded copy to frame again from: read again for a new frame.
        const bool reframe = m_image.isNull() && m_status == Status::Ready && m_framedFor != currentFrame()
            && m_loadingFor != currentFrame();
        if ((!outgrown && !reframe) || m_status == Status::Error)
            return;
    }
    const qreal blurPixels = m_blurRadius * (needed.width() / currentFrame().shape().width());
    const Frame frame = currentFrame();
    const QString look = lookOf(needed, blurPixels, frame);
    if (std::optional<ImageCache::Decoded> kept = m_cache->decoded(m_source, look)) {
        // Shown before in the same way: at once, without a step through loading.
        stopWaiting();
        m_load.cancel();
        m_loadInView.reset();
        m_loadingFor.reset();
        m_loaded = load;
        m_requestedPixels = needed;
        m_image = kept->picture;
        m_pictureOpaque = kept->opaque;
        m_framed = kept->drawn;
        m_framedFor = frame;
        update();
        setStatus(Status::Ready);
        return;
    }
    if (reading == Reading::WhenNear && !isNearWindow()) {
        // Read once it comes near, or once the pictures in view are in: checked from the next
        // frame on, when those made with it have started. A picture already shown stays,
        // stretched, until then.
        if (m_loaded != load && (m_loaded || m_status != Status::Loading)) {
            dropPicture();
            setStatus(Status::Loading);
        }
        waitUntilNear();
        return;
    }
    stopWaiting();
    if (m_loaded != load) {
        // Another picture: the old one must not stand in for it while it loads.
        m_image = QImage();
        m_pictureOpaque = false;
        m_framed = QImage();
        update();
        setStatus(Status::Loading);
    }
    // The picture shown stays if it cannot be read again for the new frame.
    const bool shown = m_loaded == load && m_status == Status::Ready;
    m_loaded = load;
    m_requestedPixels = needed;
    m_loadingFor = frame;
    m_loadInView = isInWindow() ? m_cache->countLoadInView() : nullptr;

    m_load.start([self = QPointer<RoundedImage>(this), cache = m_cache, source = m_source,
                  pixels = m_requestedPixels, blurPixels, frame, look, shown](std::stop_token stop) -> QCoro::Task<> {
        std::pair<QImage, QImage> pictures;
        const bool blurred = blurPixels > 0;
        if (!cache)
            co_return;
        try {
            const QString path = co_await cache->localFile(source, stop);
            const ImageCache::DecodeTicket ticket = cache ? cache->decodeTicket(source) : ImageCache::DecodeTicket{};
            auto decoding = QtConcurrent::run([path, pixels, blurPixels, frame] {
                QImage picture = PictureDecoder::decode(path, pixels, blurPixels);
                QImage framed = framedPicture(picture, frame);
                return std::pair<QImage, QImage>(std::move(picture), std::move(framed));
            });
            pictures = co_await decoding;
            // Kept even when this view has moved on: the next one to show it has it at once. A
            // blurred copy is kept small, framed again only when seen; a sharp one as it is drawn.
            if (cache)
                cache->keepDecoded(ticket, look, {blurred ? pictures.first : QImage(), blurred ? QImage() : pictures.second,
                                                  !pictures.first.isNull() && !pictures.first.hasAlphaChannel()});
        } catch (const ImageUnavailable &) {
        }
        if (stop.stop_requested() || !self)
            co_return;
        if (pictures.first.isNull() && shown) {
            self->m_loadingFor.reset();
            self->m_loadInView.reset();
            co_return;
        }
        self->m_image = blurred ? pictures.first : QImage();
        self->m_pictureOpaque = !pictures.first.isNull() && !pictures.first.hasAlphaChannel();
        self->m_framed = blurred && !self->isVisible() ? QImage() : pictures.second;
        self->m_framedFor = frame;
        self->update();
        self->m_loadingFor.reset();
        self->setStatus(pictures.first.isNull() ? Status::Error : Status::Ready);
        // Counted out once the picture is shown, or its failure.
        self->m_loadInView.reset();
    });
}

QString RoundedImage::lookOf(QSize pixels, qreal blurPixels, const Frame &frame)
{
    // The numbers' own bits: exact, and cheap enough to make for every card a grid rebinds.
    const std::array<double, 13> numbers{double(pixels.width()), double(pixels.height()), blurPixels,
                                         frame.size.width(), frame.size.height(), frame.ratio, frame.radius,
                                         frame.zoom, double(frame.outline), double(frame.shadow),
                                         frame.shadowBlurRadius, frame.shadowOffsetY, frame.spread};
    return QString(reinterpret_cast<const QChar *>(numbers.data()), qsizetype(sizeof(numbers) / sizeof(QChar)));
}

RoundedImage::Frame RoundedImage::currentFrame() const
{
    const bool hasShadow = m_shadowColor.alpha() > 0;
    return Frame{boundingRect().size(),
                 window() ? window()->effectiveDevicePixelRatio() : 1.0,
                 m_radius,
                 m_zoom,
                 m_outlineColor.rgba(),
                 hasShadow ? m_shadowColor.rgba() : 0,
                 hasShadow ? m_shadowBlurRadius : 0,
                 hasShadow ? m_shadowOffsetY : 0,
                 shadowSpread()};
}

QRectF RoundedImage::Frame::shape() const
{
    return QRectF(QPointF(0, 0), size).adjusted(spread, spread, -spread, -spread);
}

void RoundedImage::drawPicture(QPainter *painter, const QImage &picture, const Frame &frame)
{
    const QRectF bounds = frame.shape();
    if (bounds.isEmpty())
        return;
    const qreal radius = frame.radius;
    if (qAlpha(frame.shadow) > 0) {
        // The very picture a RoundedShadow of the item's size draws, at its offset.
        const QImage shadow = roundedShadowPicture(frame.size.toSize(), frame.spread, radius, frame.shadowBlurRadius,
                                                   QColor::fromRgba(frame.shadow));
        painter->drawImage(QPointF(0, frame.shadowOffsetY), shadow);
    }
    const qreal zoom = frame.zoom;
    const QRgb outline = frame.outline;
    const QSizeF size = picture.size();
    const qreal scale = std::max(bounds.width() / size.width(), bounds.height() / size.height()) * zoom;
    const QSizeF drawn = size * scale;
    const QPointF origin = bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2);

    // A brush fill keeps the rounded edge antialiased, which a clip path would not.
    QBrush brush(picture);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale));
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    const qreal corner = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    painter->drawRoundedRect(bounds, corner, corner);
    if (qAlpha(outline) > 0) {
        // Within the edge, as a Rectangle's border of the same radius lies.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor::fromRgba(outline), 1));
        const QRectF line = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal lineCorner = std::max<qreal>(0, corner - 0.5);
        painter->drawRoundedRect(line, lineCorner, lineCorner);
    }
}

QImage RoundedImage::framedPicture(const QImage &picture, const Frame &frame)
{
    const QSize pixels(int(std::ceil(frame.size.width() * frame.ratio)), int(std::ceil(frame.size.height() * frame.ratio)));
    if (picture.isNull() || pixels.isEmpty())
        return {};
    // Painted through a second image over the same pixels: an image painted on keeps its painter's
    // engine (with its rasteriser's buffers) for as long as it lives, and a framed picture lives
    // as long as it is shown.
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    auto *pixelBuffer = static_cast<uchar *>(std::malloc(size_t(bytesPerLine) * size_t(pixels.height())));
    if (!pixelBuffer)
        return {};
    {
        QImage canvas(pixelBuffer, pixels.width(), pixels.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(frame.ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        drawPicture(&painter, picture, frame);
    }
    QImage framed(pixelBuffer, pixels.width(), pixels.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  [](void *buffer) { std::free(buffer); }, pixelBuffer);
    framed.setDevicePixelRatio(frame.ratio);
    return framed;
}

QSGNode *RoundedImage::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const Frame frame = currentFrame();
    if (m_blurRadius > 0 && !isVisible()) {
        delete oldNode;
        m_shownKey = 0;
        return nullptr;
    }
    // Drawn here only for a frame the picture was not drawn into (an item being resized, a
    // blurred copy shown again).
    if (!m_image.isNull() && (m_framed.isNull() || m_framedFor != frame)) {
        m_framed = framedPicture(m_image, frame);
        m_framedFor = frame;
    }
    QSGImageNode *node = pictureNode(oldNode, window(), m_framed, m_shownKey);
    if (!node)
        return nullptr;
    // Stretched over a new frame (an item being resized) until drawn for it.
    node->setRect(QRectF(QPointF(0, 0), m_framedFor == frame ? QSizeF(m_framed.size()) / m_framed.devicePixelRatio() : frame.size));
    return node;
}

} // namespace tunora

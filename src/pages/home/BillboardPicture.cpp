#include "BillboardPicture.h"

#include "PictureNode.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tunora {

BillboardPicture::BillboardPicture(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void BillboardPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    reload();
}

void BillboardPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    reload();
}

void BillboardPicture::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void BillboardPicture::componentComplete()
{
    QQuickItem::componentComplete();
    reload();
}

void BillboardPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        reload();
    }
}

void BillboardPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Framed again for the pixels of another window or screen.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        reload();
}

QString BillboardPicture::resourcePath() const
{
    if (m_source.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + m_source.path();
    const QString path = m_source.toString();
    return path.startsWith(QLatin1Char(':')) ? path : QString();
}

void BillboardPicture::reload()
{
    if (!isComponentComplete())
        return;
    const QString path = resourcePath();
    if (path.isEmpty()) {
        m_load.cancel();
        m_wanted = {};
        m_framed = QImage();
        m_framedFor = {};
        update();
        setStatus(m_source.isEmpty() ? Status::Null : Status::Error);
        return;
    }
    const QSizeF size = boundingRect().size();
    if (size.isEmpty())
        return; // laid out later: geometryChange() starts the load
    const Frame frame{path, size, window() ? window()->effectiveDevicePixelRatio() : 1.0, m_radius};
    if (frame == m_wanted)
        return;
    if (frame.path != m_framedFor.path) {
        // Another picture: the old one must not stand in for it while it loads.
        m_framed = QImage();
        m_framedFor = {};
        update();
        setStatus(Status::Loading);
    }
    m_wanted = frame;
    // One read at a time: a window being resized asks for a new size every frame, and a read once
    // started runs to its end on the pool. The running one reads again for the newest frame.
    if (m_load.isRunning())
        return;
    m_load.start([self = QPointer<BillboardPicture>(this)](std::stop_token stop) -> QCoro::Task<> {
        for (Frame frame = self->m_wanted;; frame = self->m_wanted) {
            auto framing = QtConcurrent::run([frame] { return framedPicture(frame.path, frame.size, frame.ratio, frame.radius); });
            const QImage framed = co_await framing;
            if (stop.stop_requested() || !self)
                co_return;
            // Another picture wanted meanwhile: this one must not stand in for it.
            if (frame.path == self->m_wanted.path) {
                self->m_framed = framed;
                self->m_framedFor = framed.isNull() ? Frame{} : frame;
                self->update();
                self->setStatus(framed.isNull() ? Status::Error : Status::Ready);
            }
            if (frame == self->m_wanted)
                co_return;
        }
    });
}

QImage BillboardPicture::framedPicture(const QString &path, QSizeF size, qreal ratio, qreal radius)
{
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const QSize covering = full.scaled(pixels, Qt::KeepAspectRatioByExpanding);
    // Read at about the size shown: a large JPEG decodes much faster scaled, and is never kept whole.
    if (full.isValid() && covering.width() < full.width())
        reader.setScaledSize(covering);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};

    QImage framed(pixels, QImage::Format_ARGB32_Premultiplied);
    framed.setDevicePixelRatio(ratio);
    framed.fill(Qt::transparent);
    QPainter painter(&framed);
    const QRectF bounds(QPointF(0, 0), size);
    const qreal scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
    const QSizeF drawn = QSizeF(picture.size()) * scale;
    // Right-aligned, centred vertically: the subject on the right stays in view.
    const QPointF origin(bounds.right() - drawn.width(), bounds.center().y() - drawn.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(shape);
    painter.drawImage(QRectF(origin, drawn), picture);
    return framed;
}

QSGNode *BillboardPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const QSizeF size = boundingRect().size();
    QSGImageNode *node = pictureNode(oldNode, window(), size.isEmpty() ? QImage() : m_framed, m_shownKey);
    if (!node)
        return nullptr;
    // Framed for another size (the window being resized): the part of it that covers the item,
    // as the picture itself would be cropped, until the one for this size is in.
    const QSizeF framedSize = m_framedFor.size;
    const qreal scale = std::max(size.width() / framedSize.width(), size.height() / framedSize.height());
    const QSizeF shown = size / scale;
    const QRectF part(framedSize.width() - shown.width(), (framedSize.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    const qreal ratio = m_framed.devicePixelRatio();
    node->setSourceRect(QRectF(part.topLeft() * ratio, part.size() * ratio));
    node->setRect(QRectF(QPointF(0, 0), size));
    return node;
}

} // namespace tunora

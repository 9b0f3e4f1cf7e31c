/*
 * Draws a gradient-filled rounded rectangle into an image and shows it as a scene-graph texture.
 * Property, size and visibility changes only ask for an update; updatePaintNode() then gathers
 * what affects the drawing into a GradientLook and looks that up in a table shared by the items.
 * The table holds weak pointers and each item a strong one, so a drawing lives as long as some
 * item uses it. A mutex guards the table.
 */
#include "RoundedGradient.h"

#include "PictureNode.h"

#include <QLinearGradient>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tunora {

RoundedGradient::RoundedGradient(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void RoundedGradient::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The drawing starts at the item's own origin, so a move alone leaves it valid.
    if (newGeometry.size() != oldGeometry.size())
        update();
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

namespace {

// Anything that alters the drawing must be a field here and in qHash(), or items that differ would
// share a picture. Both sizes count: at ratio 1, widths of 100.2 and 100.4 each take 101 pixels
// but draw different edges. hasMiddle tells an unset middle colour from a fully transparent one,
// as both can be stored as 0.
struct GradientLook {
    QSize pixels;
    QSizeF size;
    qreal ratio = 1;
    qreal radius = 0;
    QRgb start = 0;
    QRgb middle = 0;
    bool hasMiddle = false;
    QRgb end = 0;
    friend bool operator==(const GradientLook &, const GradientLook &) = default;
};

size_t qHash(const GradientLook &look, size_t seed = 0)
{
    return qHashMulti(seed, look.pixels.width(), look.pixels.height(), look.size.width(), look.size.height(),
                      look.ratio, look.radius, look.start, look.middle, look.hasMiddle, look.end);
}

void drawGradient(QPainter *painter, const QRectF &bounds, const GradientLook &look)
{
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(look.start));
    if (look.hasMiddle)
        gradient.setColorAt(0.5, QColor::fromRgba(look.middle));
    gradient.setColorAt(1, QColor::fromRgba(look.end));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // Limited to half the shorter side: a radius of 50 on a 120 x 40 item becomes 20.
    const qreal radius = std::min({look.radius, bounds.width() / 2, bounds.height() / 2});
    painter->drawRoundedRect(bounds, radius, radius);
}

// Placeholders of one size and look, such as every cover of a grid still loading, share one
// drawing, and their textures its pixels on the software renderer. It is kept while a placeholder
// shows it: once the covers are in, nothing holds it. Nodes may be made on a render thread per
// window.
QMutex picturesMutex;
QHash<GradientLook, std::weak_ptr<const QImage>> pictures;

std::shared_ptr<const QImage> sharedPicture(const GradientLook &look)
{
    // Held through the drawing as well, so that two threads asking for one look at the same time
    // do not both draw it.
    QMutexLocker lock(&picturesMutex);
    // A look not in the table yields an empty pointer, so missing and expired entries both fall
    // through to a new drawing.
    if (std::shared_ptr<const QImage> found = pictures.value(look).lock())
        return found;
    // Swept on each miss; otherwise an item being resized would leave a dead entry behind for
    // every size it passed through.
    pictures.removeIf([](const auto &entry) { return entry.value().expired(); });
    QImage picture(look.pixels, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in item units: at ratio 2, a 100 x 50 item has 200 x 100 pixels but is
    // still drawn as 100 x 50.
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawGradient(&painter, QRectF(QPointF(0, 0), look.size), look);
    // The painter refers to this image, so it has to finish before the image is moved from.
    painter.end();
    auto shared = std::make_shared<const QImage>(std::move(picture));
    pictures.insert(look, shared);
    return shared;
}

} // namespace

int RoundedGradient::heldPictureCount()
{
    QMutexLocker lock(&picturesMutex);
    // Expired entries stay in the table until the next miss, so its size would count too many.
    return int(std::count_if(pictures.cbegin(), pictures.cend(), [](const auto &picture) { return !picture.expired(); }));
}

void RoundedGradient::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged)
        update();
}

QSGNode *RoundedGradient::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const QRectF bounds = boundingRect();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const GradientLook look{QSize(int(std::ceil(bounds.width() * ratio)), int(std::ceil(bounds.height() * ratio))),
                            bounds.size(),
                            ratio,
                            m_radius,
                            m_startColor.rgba(),
                            m_middleColor.isValid() ? m_middleColor.rgba() : 0,
                            m_middleColor.isValid(),
                            m_endColor.rgba()};
    // A hidden placeholder (its cover in) keeps no texture, and so no share of the drawing.
    const bool shows = isVisible() && !look.pixels.isEmpty();
    // The lookup runs before the old share is let go, so an unchanged look finds its own drawing
    // still alive, with the same cache key, and pictureNode() keeps the texture.
    m_picture = shows ? sharedPicture(look) : nullptr;
    QSGImageNode *node = pictureNode(oldNode, window(), m_picture ? *m_picture : QImage(), m_shownKey);
    if (!node)
        return nullptr;
    node->setRect(QRectF(QPointF(0, 0), bounds.size()));
    return node;
}

} // namespace tunora

#include "RoundedShadow.h"

#include "ImageBlur.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QRegion>
#include <QVarLengthArray>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tunora {

namespace {

// What decides a shadow's picture; the offset only moves it.
struct ShadowLook {
    QSize size;
    qreal spread = 0;
    qreal radius = 0;
    qreal blurRadius = 0;
    QRgb color = 0;
    friend bool operator==(const ShadowLook &, const ShadowLook &) = default;
};

size_t qHash(const ShadowLook &look, size_t seed = 0)
{
    return qHashMulti(seed, look.size.width(), look.size.height(), look.spread, look.radius, look.blurRadius,
                      look.color);
}

QImage shadowImage(const ShadowLook &look)
{
    // The shape's coverage is blurred, then coloured: one channel blurred instead of four.
    QImage coverage(look.size, QImage::Format_Alpha8);
    coverage.fill(0);
    const QRectF shape = QRectF(QPointF(0, 0), QSizeF(look.size))
                             .adjusted(look.spread, look.spread, -look.spread, -look.spread);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const qreal radius = std::min({look.radius, shape.width() / 2, shape.height() / 2});
    painter.drawRoundedRect(shape, radius, radius);
    painter.end();
    return tintedCoverage(blurCoverage(coverage, look.blurRadius / 2), look.color);
}

// Along each side, the picture differs from line to line only this far from its ends (the rounded
// corners and what the blur carries of them); across the rest every line is the same, the blurred
// straight edge. A few pixels more keep the line a stretched middle is drawn from among equals.
int shadowEndLength(const ShadowLook &look)
{
    return int(std::ceil(look.spread + look.radius)) + blurReach(look.blurRadius / 2) + 3;
}

// The look of the picture a shadow's texture holds: each side's two ends and one line of its
// middle, drawn stretched across the rest (a card's shadow keeps a tenth of its pixels).
ShadowLook compactShadowLook(const ShadowLook &look)
{
    const int across = 2 * shadowEndLength(look) + 1;
    ShadowLook compact = look;
    compact.size = QSize(std::min(look.size.width(), across), std::min(look.size.height(), across));
    return compact;
}

// Where a run [from, to) of a side `length` long lies in a compact picture `compact` long: as it
// is within the ends, the middle line for the rest. At most three pieces.
struct ShadowSpan {
    int from = 0;
    int to = 0;
    int sourceFrom = 0;
    int sourceTo = 0;
};
QVarLengthArray<ShadowSpan, 3> shadowSpans(int from, int to, int length, int compact, int end)
{
    QVarLengthArray<ShadowSpan, 3> spans;
    if (compact == length) {
        spans.append({from, to, from, to});
        return spans;
    }
    const std::array<ShadowSpan, 3> zones{ShadowSpan{0, end, 0, end}, ShadowSpan{end, length - end, end, end + 1},
                                          ShadowSpan{length - end, length, compact - end, compact}};
    for (std::size_t zone = 0; zone < zones.size(); ++zone) {
        const ShadowSpan &whole = zones[zone];
        const int start = std::max(from, whole.from);
        const int stop = std::min(to, whole.to);
        if (start >= stop)
            continue;
        if (zone == 1)
            spans.append({start, stop, whole.sourceFrom, whole.sourceTo});
        else
            spans.append({start, stop, start - whole.from + whole.sourceFrom, stop - whole.from + whole.sourceFrom});
    }
    return spans;
}

// The looks of the pictures that draw their own shadow, blurred once each. Kept apart from the
// textures, which go with the last shadow that shows them.
QImage keptShadowImage(const ShadowLook &look)
{
    static QMutex mutex;
    static QHash<ShadowLook, QImage> pictures;
    QMutexLocker lock(&mutex);
    if (const auto found = pictures.constFind(look); found != pictures.cend())
        return *found;
    // Looks follow the sizes pictures have had: a resized grid leaves the old ones behind.
    if (pictures.size() >= 32)
        pictures.clear();
    return *pictures.insert(look, shadowImage(look));
}

// One texture per look and window, alive while a shadow shows it. Scene graph code may run on a
// render thread per window, hence the lock.
QMutex texturesMutex;
QHash<QQuickWindow *, QHash<ShadowLook, std::weak_ptr<QSGTexture>>> textures;

std::shared_ptr<QSGTexture> sharedTexture(QQuickWindow *window, const ShadowLook &look)
{
    QMutexLocker lock(&texturesMutex);
    QHash<ShadowLook, std::weak_ptr<QSGTexture>> &ofWindow = textures[window];
    if (std::shared_ptr<QSGTexture> texture = ofWindow.value(look).lock())
        return texture;
    ofWindow.removeIf([](const auto &entry) { return entry.value().expired(); });
    std::shared_ptr<QSGTexture> texture(
        window->createTextureFromImage(shadowImage(look), QQuickWindow::TextureHasAlphaChannel));
    ofWindow.insert(look, texture);
    return texture;
}

// The shadow's picture, holding its share of the texture for as long as the node lives: the pieces
// of the whole picture, or of those parts around what a hollow shadow leaves out, each end of a side
// as it is and its middle stretched.
class ShadowNode final : public QSGNode {
public:
    // The pieces go before the texture they show.
    ~ShadowNode() override { keepPieces(0); }

    void keepPieces(qsizetype count)
    {
        while (pieces.size() > count) {
            QSGImageNode *piece = pieces.takeLast();
            removeChildNode(piece);
            delete piece;
        }
    }

    QList<QSGImageNode *> pieces;
    ShadowLook look;
    bool hollow = false;
    QPointF offset;
    std::shared_ptr<QSGTexture> texture;
};

// The picture's part a hollow shadow draws: all of it but a rectangle that lies under the caster, a
// rounded rectangle `spread` inside the item (before the offset). The rectangle stays clear of the
// rounded corners, and a pixel more of every edge stays in for the caster's antialiased rim. One
// rectangle leaves four pieces, each drawn as a node of its own: the software renderer's cost per
// node outweighs the few pixels more.
QRegion visiblePart(const ShadowLook &look, QPointF offset, bool hollow)
{
    const QRect picture(QPoint(0, 0), look.size);
    if (!hollow)
        return picture;
    const QRectF shape = QRectF(picture).adjusted(look.spread, look.spread, -look.spread, -look.spread)
                             .translated(-offset);
    const qreal radius = std::min({look.radius, shape.width() / 2, shape.height() / 2});
    // A corner's arc comes no further in than (1 - 1/sqrt 2) of its radius on both axes.
    const qreal inset = radius * (1 - M_SQRT1_2) + 1;
    const QRectF core = shape.adjusted(inset, inset, -inset, -inset);
    if (core.isEmpty())
        return picture;
    QRegion part(picture);
    part -= QRect(QPoint(int(std::ceil(core.left())), int(std::ceil(core.top()))),
                  QPoint(int(std::floor(core.right())) - 1, int(std::floor(core.bottom())) - 1));
    return part;
}

} // namespace

QImage roundedShadowPicture(QSize size, qreal spread, qreal radius, qreal blurRadius, QColor color)
{
    return keptShadowImage(ShadowLook{size, spread, radius, blurRadius, color.rgba()});
}

qint64 RoundedShadow::heldPicturePixels()
{
    QMutexLocker lock(&texturesMutex);
    qint64 pixels = 0;
    for (const auto &ofWindow : std::as_const(textures)) {
        for (const std::weak_ptr<QSGTexture> &held : ofWindow) {
            if (const std::shared_ptr<QSGTexture> texture = held.lock())
                pixels += qint64(texture->textureSize().width()) * texture->textureSize().height();
        }
    }
    return pixels;
}

qreal roundedShadowSpread(qreal blurRadius, qreal offsetX, qreal offsetY)
{
    return std::ceil(blurRadius * 2) + std::ceil(std::max(std::abs(offsetX), std::abs(offsetY)));
}

RoundedShadow::RoundedShadow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

qreal RoundedShadow::spread() const
{
    return roundedShadowSpread(m_blurRadius, m_offsetX, m_offsetY);
}

void RoundedShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void RoundedShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedShadow::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(m_blurRadius, radius))
        return;
    m_blurRadius = radius;
    Q_EMIT blurRadiusChanged();
    Q_EMIT spreadChanged();
    update();
}

void RoundedShadow::setOffsetX(qreal offset)
{
    if (qFuzzyCompare(m_offsetX, offset))
        return;
    m_offsetX = offset;
    Q_EMIT offsetXChanged();
    Q_EMIT spreadChanged();
    update();
}

void RoundedShadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_offsetY, offset))
        return;
    m_offsetY = offset;
    Q_EMIT offsetYChanged();
    Q_EMIT spreadChanged();
    update();
}

void RoundedShadow::setHollow(bool hollow)
{
    if (m_hollow == hollow)
        return;
    m_hollow = hollow;
    Q_EMIT hollowChanged();
    update();
}

void RoundedShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *RoundedShadow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<ShadowNode *>(oldNode);
    const ShadowLook look{boundingRect().size().toSize(), spread(), m_radius, m_blurRadius, m_color.rgba()};
    const QSizeF shape = QSizeF(look.size) - QSizeF(2 * look.spread, 2 * look.spread);
    if (shape.width() <= 0 || shape.height() <= 0 || m_color.alpha() == 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode;
    const QPointF offset(m_offsetX, m_offsetY);
    const bool newTexture = !node->texture || node->look != look;
    if (newTexture) {
        // Shadows of one look but for their length share the compact picture.
        node->texture = sharedTexture(window(), compactShadowLook(look));
        node->look = look;
    }
    if (newTexture || node->hollow != m_hollow || node->offset != offset) {
        node->hollow = m_hollow;
        node->offset = offset;
        // The pieces there are take the new picture and places: with the software renderer, a
        // piece dropped and made anew in one update was seen to stay undrawn.
        const QSize compact = compactShadowLook(look).size;
        const int end = shadowEndLength(look);
        qsizetype count = 0;
        for (const QRect &part : visiblePart(look, offset, m_hollow)) {
            for (const ShadowSpan &across : shadowSpans(part.left(), part.right() + 1, look.size.width(), compact.width(), end)) {
                for (const ShadowSpan &down : shadowSpans(part.top(), part.bottom() + 1, look.size.height(), compact.height(), end)) {
                    if (count == node->pieces.size()) {
                        QSGImageNode *piece = window()->createImageNode();
                        piece->setFiltering(QSGTexture::Linear);
                        node->appendChildNode(piece);
                        node->pieces.append(piece);
                    }
                    QSGImageNode *piece = node->pieces.at(count++);
                    piece->setTexture(node->texture.get());
                    piece->setSourceRect(QRectF(QPointF(across.sourceFrom, down.sourceFrom), QPointF(across.sourceTo, down.sourceTo)));
                    piece->setRect(QRectF(QPointF(across.from, down.from), QPointF(across.to, down.to)).translated(offset));
                }
            }
        }
        node->keepPieces(count);
    }
    return node;
}

} // namespace tunora

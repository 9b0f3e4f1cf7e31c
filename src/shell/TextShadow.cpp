/*
 * Paints a blurred, tinted copy of another item's words and shows it as a texture. The setters for
 * source, colour and radius, and the source's own change signals, lead to redraw, which asks for a
 * polish. On the GUI thread updatePolish has wordsCoverage lay out and paint the words, then blurs
 * and tints the result into m_picture; updatePaintNode later uploads that picture and places it.
 * The two steps share the picture, its scale and a changed flag. The offsets matter just for the
 * placing, so changing them repaints nothing.
 */
#include "TextShadow.h"

#include "ImageBlur.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace tunora {

namespace {

// The values of Text's elide property (Qt::TextElideMode, with none last).
constexpr int elideNone = 3;

// What a text item is told that changes where its words lie.
constexpr const char *layoutProperties[] = {"text", "font", "wrapMode", "elide", "maximumLineCount",
                                            "effectiveHorizontalAlignment", "width", "height"};

} // namespace

TextShadow::TextShadow(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents);
}

void TextShadow::setSource(QQuickItem *source)
{
    if (m_source == source)
        return;
    // Drop the old source's connections first, or its changes would go on causing repaints after
    // the switch.
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_source = source;
    if (source) {
        // The properties are found by name at run time, so the connection goes through
        // meta-methods. redraw must stay a slot to be found here, and a property the source lacks
        // has no notify signal and is skipped.
        const QMetaMethod redrawSlot = metaObject()->method(metaObject()->indexOfSlot("redraw()"));
        for (const char *name : layoutProperties) {
            const QMetaProperty property = source->metaObject()->property(source->metaObject()->indexOfProperty(name));
            if (property.hasNotifySignal())
                m_sourceConnections.append(connect(source, property.notifySignal(), this, redrawSlot));
        }
    }
    Q_EMIT sourceChanged();
    redraw();
}

void TextShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    redraw();
}

void TextShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    redraw();
}

void TextShadow::setOffsetX(qreal offset)
{
    if (qFuzzyCompare(m_offsetX, offset))
        return;
    m_offsetX = offset;
    Q_EMIT offsetXChanged();
    // The finished picture just moves, so a new paint node pass is enough and no polish is needed.
    update();
}

void TextShadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_offsetY, offset))
        return;
    m_offsetY = offset;
    Q_EMIT offsetYChanged();
    update();
}

qreal TextShadow::spread() const
{
    // Room for the blur on each side: radius 4 gives 8, radius 2.3 gives ceil(4.6) = 5, and a
    // negative radius gives 0.
    return std::ceil(std::max<qreal>(0, m_radius) * 2);
}

void TextShadow::redraw()
{
    // Several changes before the next frame end in a single updatePolish.
    polish();
}

void TextShadow::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Both changes can alter the pixel ratio the picture was painted for.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        redraw();
}

QImage TextShadow::wordsCoverage(QQuickItem *text, qreal margin, qreal scale)
{
    // A line break of the text is a line separator to the layout, as Text treats it.
    QString words = text->property("text").toString();
    words.replace(u'\n', QChar::LineSeparator);
    const QFont font = text->property("font").value<QFont>();
    const auto wrap = QTextOption::WrapMode(text->property("wrapMode").toInt());
    const int elide = text->property("elide").toInt();
    const int maximumLines = std::max(1, text->property("maximumLineCount").toInt());
    const auto alignment = Qt::Alignment(text->property("effectiveHorizontalAlignment").toInt());
    const qreal width = text->width();
    // With neither wrapping nor eliding, the item's width does not limit a line.
    const bool bounded = width > 0 && (wrap != QTextOption::NoWrap || elide != elideNone);

    QTextLayout layout(words, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    struct Line {
        QString words;
        int start = 0;
        qreal top = 0;
        qreal ascent = 0;
    };
    QList<Line> lines;
    qreal top = 0;
    int shown = 0;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // One line beyond the limit is created just to learn that words are left over.
        if (shown == maximumLines) {
            more = true;
            break;
        }
        // The layout counts in fixed-point integers, so "no limit" is a huge width kept well below
        // INT_MAX.
        line.setLineWidth(bounded ? width : qreal(INT_MAX / 256));
        QString piece = words.mid(line.textStart(), line.textLength());
        // Trailing blanks would count in the advance and shift centred or right-aligned words.
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        lines.append({piece, line.textStart(), top, line.ascent()});
        // Half a unit of slack absorbs rounding: at width 200, a line of 200.4 still fits and one
        // of 200.6 is elided.
        if (bounded && elide != elideNone && line.naturalTextWidth() > width + 0.5)
            more = true;
        top += line.height();
        ++shown;
    }
    layout.endLayout();
    // The last line ends as Text ends it: the rest of the words, cut to the width.
    if (more && elide != elideNone && bounded && !lines.isEmpty()) {
        QString rest = words.mid(lines.last().start);
        rest.replace(QChar::LineSeparator, u' ');
        lines.last().words = QFontMetricsF(font).elidedText(rest, Qt::TextElideMode(elide), width);
    }

    const QFontMetricsF metrics(font);
    qreal wordsWidth = 0;
    for (const Line &line : std::as_const(lines))
        wordsWidth = std::max(wordsWidth, metrics.horizontalAdvance(line.words));
    const qreal boxWidth = bounded ? width : std::max(width, wordsWidth);
    const qreal boxHeight = std::max(text->height(), top);
    // A 100 by 20 box with margin 8 at scale 2 becomes 232 by 72 pixels.
    const QSize size(int(std::ceil((boxWidth + 2 * margin) * scale)), int(std::ceil((boxHeight + 2 * margin) * scale)));
    if (size.isEmpty())
        return {};
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Scaling comes before the translation, so the margin is scaled too: 8 at scale 2 starts the
    // words at pixel 16.
    painter.scale(scale, scale);
    painter.translate(margin, margin);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const Line &line : std::as_const(lines)) {
        const qreal advance = metrics.horizontalAdvance(line.words);
        qreal x = 0;
        if (alignment & Qt::AlignRight)
            x = boxWidth - advance;
        else if (alignment & Qt::AlignHCenter)
            x = (boxWidth - advance) / 2;
        // drawText takes the baseline, hence the ascent added to the line's top.
        painter.drawText(QPointF(x, line.top + line.ascent), line.words);
    }
    return coverage;
}

void TextShadow::updatePolish()
{
    // Cleared first, so no source, no text or a fully transparent colour leaves a null picture,
    // which removes the node.
    m_picture = QImage();
    m_pictureChanged = true;
    if (m_source && m_color.alpha() > 0 && !m_source->property("text").toString().isEmpty()) {
        m_pictureScale = window() ? window()->effectiveDevicePixelRatio() : 1;
        const QImage coverage = wordsCoverage(m_source, spread(), m_pictureScale);
        if (!coverage.isNull())
            m_picture = tintedCoverage(blurCoverage(coverage, m_radius / 2 * m_pictureScale), m_color.rgba());
    }
    update();
}

QSGNode *TextShadow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (m_picture.isNull()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        // A new node has no texture yet, so the flag is set even if this picture was uploaded to
        // an earlier node. Owning the texture lets the node free it when it is replaced.
        node = window()->createImageNode();
        node->setFiltering(QSGTexture::Linear);
        node->setOwnsTexture(true);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        node->setTexture(window()->createTextureFromImage(m_picture, QQuickWindow::TextureHasAlphaChannel));
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(m_picture.size())));
        m_pictureChanged = false;
    }
    const QSizeF size = QSizeF(m_picture.size()) / m_pictureScale;
    // Moving back by the spread puts the painted words over the real ones: spread 8 and offset 2
    // start the picture at -6.
    node->setRect(QRectF(QPointF(m_offsetX - spread(), m_offsetY - spread()), size));
    return node;
}

} // namespace tunora

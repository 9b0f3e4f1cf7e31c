#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace tunora {

// The picture a RoundedShadow of this size and look draws (before its offset), for a picture that
// draws its own shadow. Kept per look, and safe to ask for from any thread.
QImage roundedShadowPicture(QSize size, qreal spread, qreal radius, qreal blurRadius, QColor color);

// How far a shadow of this blur and offset reaches beyond the shape that casts it.
qreal roundedShadowSpread(qreal blurRadius, qreal offsetX, qreal offsetY);

// The soft shadow of a rounded rectangle. The item is `spread` larger on every side than the shape
// that casts it (anchors.margins: -spread), and the shadow stays within it. Shadows of one size and
// look share one blurred picture per window: a grid of fifty cards blurs once, not fifty times.
class RoundedShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)
    Q_PROPERTY(qreal spread READ spread NOTIFY spreadChanged)
    // The shape that casts the shadow is opaque: the part of the shadow under it is not drawn,
    // which spares the software renderer most of the shadow's pixels.
    Q_PROPERTY(bool hollow READ isHollow WRITE setHollow NOTIFY hollowChanged)

public:
    explicit RoundedShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);
    qreal spread() const;
    bool isHollow() const { return m_hollow; }
    void setHollow(bool hollow);

    // The pixels of the pictures the shadows' textures hold now, in every window.
    static qint64 heldPicturePixels();

Q_SIGNALS:
    void colorChanged();
    void radiusChanged();
    void blurRadiusChanged();
    void offsetXChanged();
    void offsetYChanged();
    void spreadChanged();
    void hollowChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:

    QColor m_color = QColor(0, 0, 0, 40);
    qreal m_radius = 0;
    qreal m_blurRadius = 8;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    bool m_hollow = false;
};

} // namespace tunora

#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>

namespace tunora {

// The soft shadow of a Text item's words, blurred like a RoundedShadow: placed in the text
// (anchors.fill: parent, z: -1), it lays the words out as the text does (font, width, wrapping,
// line limit, eliding, alignment) and draws their blurred shape under them. A painted picture,
// so it shows on the software renderer too, where Text.Raised would be a one-pixel copy.
class TextShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The blur's radius in points; the picture reaches twice as far past the words.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)

public:
    explicit TextShadow(QQuickItem *parent = nullptr);

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);

    // The words' coverage as the text lays them out, `margin` pixels of room on every side, at
    // `scale` pixels a point.
    static QImage wordsCoverage(QQuickItem *text, qreal margin, qreal scale);

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();
    void radiusChanged();
    void offsetXChanged();
    void offsetYChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private Q_SLOTS:
    void redraw();

private:
    qreal spread() const;

    QPointer<QQuickItem> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    QColor m_color = QColor(0, 0, 0, 102);
    qreal m_radius = 4;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    // Made on the GUI thread in updatePolish, shown by the next updatePaintNode.
    QImage m_picture;
    qreal m_pictureScale = 1;
    bool m_pictureChanged = false;
};

} // namespace tunora

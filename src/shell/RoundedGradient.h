#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>

#include <memory>

namespace tunora {

// A rounded rectangle filled with a gradient from its top-left corner to its bottom-right one,
// which Qt Quick's Rectangle cannot draw. Items of one size and look (every cover of a grid still
// loading) show one shared drawing, while one of them shows.
class RoundedGradient : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY startColorChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY endColorChanged)
    // Halfway between the two; unset leaves the gradient with its two ends only.
    Q_PROPERTY(QColor middleColor READ middleColor WRITE setMiddleColor NOTIFY middleColorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RoundedGradient(QQuickItem *parent = nullptr);

    // How many shared drawings are kept: one per look that some item shows.
    static int heldPictureCount();

    QColor startColor() const { return m_startColor; }
    void setStartColor(const QColor &color);
    QColor endColor() const { return m_endColor; }
    void setEndColor(const QColor &color);
    QColor middleColor() const { return m_middleColor; }
    void setMiddleColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

Q_SIGNALS:
    void startColorChanged();
    void endColorChanged();
    void middleColorChanged();
    void radiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QColor m_startColor;
    QColor m_endColor;
    QColor m_middleColor;
    qreal m_radius = 0;
    // The shared drawing the scene graph's node shows.
    std::shared_ptr<const QImage> m_picture;
    qint64 m_shownKey = 0;
};

} // namespace tunora

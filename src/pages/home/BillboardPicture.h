#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace tunora {

// The billboard's picture: an image of the app's own resources filling the item, cropped to its
// aspect with the right-hand side kept, clipped to rounded corners.
class BillboardPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path (":/..." or "qrc:/..."); nothing outside the app is read.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit BillboardPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();

private:
    QUrl m_source;
    QImage m_image;
    qreal m_radius = 0;
};

} // namespace tunora

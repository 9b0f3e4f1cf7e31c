#pragma once

#include "BoundTask.h"

#include <QImage>
#include <QQuickItem>
#include <QUrl>

namespace tunora {

// The billboard's picture: an image of the app's own resources filling the item, cropped to its
// aspect with the right-hand side kept, clipped to rounded corners. It is read, scaled and framed
// off the GUI thread, at the item's size: only that framed copy stays in memory.
class BillboardPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path (":/..." or "qrc:/..."); nothing outside the app is read.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit BillboardPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }

    // What is drawn for `source` into `size` points at `ratio` pixels each: the picture covering
    // them, right-aligned, centred vertically, in rounded corners. Null when it cannot be read.
    static QImage framedPicture(const QString &path, QSizeF size, qreal ratio, qreal radius);

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    struct Frame {
        QString path;
        QSizeF size;
        qreal ratio = 1;
        qreal radius = 0;
        bool operator==(const Frame &) const = default;
    };
    QString resourcePath() const;
    void reload();
    void setStatus(Status status);

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Status::Null;
    // The picture drawn for m_framedFor; while the item is being resized it stands in, cropped to
    // the new aspect, until the one for the new size is ready.
    QImage m_framed;
    Frame m_framedFor;
    Frame m_wanted;
    qint64 m_shownKey = 0;
    BoundTask m_load;
};

} // namespace tunora

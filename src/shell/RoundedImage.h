#pragma once

#include "BoundTask.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include <memory>
#include <optional>

namespace tunora {

class ImageCache;

// A picture from ImageCache, filling the item (cropped to its aspect), clipped to rounded corners.
// With `blurRadius`, a blurred copy; `zoom` enlarges it about the centre before the crop.
// Reading and decoding happen off the GUI thread; a new source drops the answer of the old one.
// A picture far from the window's visible area is read once the pictures on their way into view
// are in, or once the item comes within half a window of it: a long page's pictures further down
// do not hold up those in view. Until then its status is Loading.
// With a `shadowColor`, the picture also draws the soft shadow a RoundedShadow of that look would
// cast, within `shadowSpread` of every edge: one piece less for the renderer to draw. The picture
// then fills the item less `shadowSpread` on every side (anchors.margins: -shadowSpread).
class RoundedImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(tunora::ImageCache *cache READ cache WRITE setCache NOTIFY cacheChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    // A 1 px line along the rounded edge, drawn over the picture (none while transparent).
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY outlineColorChanged)
    // As RoundedShadow's color, blurRadius and offsetY; no shadow while transparent.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY shadowChanged)
    Q_PROPERTY(qreal shadowBlurRadius READ shadowBlurRadius WRITE setShadowBlurRadius NOTIFY shadowChanged)
    Q_PROPERTY(qreal shadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY NOTIFY shadowChanged)
    Q_PROPERTY(qreal shadowSpread READ shadowSpread NOTIFY shadowChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // A picture is shown and has no transparent pixels: what lies under its shape cannot be seen.
    Q_PROPERTY(bool isOpaque READ isOpaque NOTIFY isOpaqueChanged)

public:
    enum class Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)
    // How far outside the window, as a share of its size, a picture is already read.
    static constexpr qreal nearMargin = 0.5;

    explicit RoundedImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    ImageCache *cache() const { return m_cache; }
    void setCache(ImageCache *cache);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    QColor outlineColor() const { return m_outlineColor; }
    void setOutlineColor(const QColor &color);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    qreal shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(qreal radius);
    qreal shadowOffsetY() const { return m_shadowOffsetY; }
    void setShadowOffsetY(qreal offset);
    qreal shadowSpread() const;
    Status status() const { return m_status; }
    bool isOpaque() const { return m_isOpaque; }


Q_SIGNALS:
    void sourceChanged();
    void cacheChanged();
    void radiusChanged();
    void blurRadiusChanged();
    void zoomChanged();
    void outlineColorChanged();
    void shadowChanged();
    void statusChanged();
    void isOpaqueChanged();

protected:
    void componentComplete() override;
    // The framed picture as it is, on one texture: a painted item would keep two more copies of
    // its pixels on the software renderer (its pixmap and the copy its first paint detaches).
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // What the picture is drawn into: the item's size and pixel ratio, the corners, the zoom, the
    // outline and the shadow.
    struct Frame {
        QSizeF size;
        qreal ratio = 1;
        qreal radius = 0;
        qreal zoom = 1;
        QRgb outline = 0;
        QRgb shadow = 0;
        qreal shadowBlurRadius = 0;
        qreal shadowOffsetY = 0;
        qreal spread = 0;
        bool operator==(const Frame &) const = default;
        // Where the picture itself goes.
        QRectF shape() const;
    };
    Frame currentFrame() const;
    // How a picture is decoded and drawn here, as ImageCache keeps it in memory.
    static QString lookOf(QSize pixels, qreal blurPixels, const Frame &frame);
    static void drawPicture(QPainter *painter, const QImage &picture, const Frame &frame);
    static QImage framedPicture(const QImage &picture, const Frame &frame);

    QSize neededPixels() const;
    // Whether the item lies within `nearMargin` of the window, as far as it knows; an item not
    // in a window is taken as near.
    bool isNearWindow() const;
    // Whether the item lies within a shown window's area.
    bool isInWindow() const;
    // Checked again in each frame while the load waits for the item to come near.
    void waitUntilNear();
    void stopWaiting();
    // Cancels any read and forgets the picture shown.
    void dropPicture();
    // `Anywhere` reads the picture even far from the window: a frame found the pictures in view in.
    enum class Reading { WhenNear, Anywhere };
    void reload(Reading reading = Reading::WhenNear);
    void setStatus(Status status);
    void updateOpaque();

    QUrl m_source;
    QPointer<ImageCache> m_cache;
    qreal m_radius = 0;
    qreal m_blurRadius = 0;
    qreal m_zoom = 1;
    QColor m_outlineColor = Qt::transparent;
    QColor m_shadowColor = Qt::transparent;
    qreal m_shadowBlurRadius = 8;
    qreal m_shadowOffsetY = 0;
    Status m_status = Status::Null;
    bool m_isOpaque = false;
    struct Load {
        QUrl source;
        ImageCache *cache;
        qreal blurRadius;
        bool operator==(const Load &) const = default;
    };

    // The decoded picture, kept only for a blurred copy (small, and framed again whenever it shows):
    // a sharp picture keeps only its framed copy, and is decoded again for another frame.
    QImage m_image;
    bool m_pictureOpaque = false;
    // The picture already drawn into m_framedFor off the GUI thread: shown as it is while the
    // frame is still the same, instead of scaling and clipping every new cover of a grid; for a
    // sharp picture, stretched to a new frame until it is drawn for that one.
    QImage m_framed;
    std::optional<Frame> m_framedFor;
    // The frame the running decode draws for.
    std::optional<Frame> m_loadingFor;
    // The framed picture the scene graph's node shows.
    qint64 m_shownKey = 0;
    std::optional<Load> m_loaded;
    QSize m_requestedPixels;
    BoundTask m_load;
    QMetaObject::Connection m_waitingForView;
    // Held while the running load brings a picture into view (ImageCache::countLoadInView).
    std::shared_ptr<void> m_loadInView;
};

} // namespace tunora

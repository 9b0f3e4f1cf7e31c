/*
 * Turns an image into a textured scene-graph node, while the caller's key carries over from one
 * call to the next which image the texture holds.
 */
#include "PictureNode.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace tunora {

QSGImageNode *pictureNode(QSGNode *oldNode, QQuickWindow *window, const QImage &picture, qint64 &shownKey)
{
    // Unchecked cast: the old node must be null or one returned from here earlier.
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (picture.isNull() || !window) {
        delete node;
        shownKey = 0;
        return nullptr;
    }
    if (node && shownKey != picture.cacheKey()) {
        delete node; // and its texture
        node = nullptr;
    }
    if (!node) {
        node = window->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel));
        node->setFiltering(QSGTexture::Linear);
        shownKey = picture.cacheKey();
    }
    return node;
}

} // namespace tunora

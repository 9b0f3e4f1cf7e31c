#pragma once

#include <QImage>

class QQuickWindow;
class QSGImageNode;
class QSGNode;

namespace tunora {

// The scene-graph node of an item that shows one framed picture. The old node is kept while it
// still shows `picture` (told by `shownKey`, the picture's cache key), so a picture is made a
// texture once; for another picture it is replaced, and for none (or no window) it goes.
// The caller sets the node's rectangle.
QSGImageNode *pictureNode(QSGNode *oldNode, QQuickWindow *window, const QImage &picture, qint64 &shownKey);

} // namespace tunora

#include "ModalWindowAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tunora {

namespace {

QAccessibleInterface *modalWindowFactory(const QString &className, QObject *object)
{
    static StandInAccessible::FactoryWalk walk;
    if (!qobject_cast<QQuickWindow *>(object))
        return nullptr;
    QAccessibleInterface *own = StandInAccessible::ownBehind(walk, className, object);
    return own ? new ModalWindowAccessible(own) : nullptr;
}

// The layer every popup of the window is drawn in (Qt Quick Controls' overlay), made with the
// first popup.
QQuickItem *overlayOf(const QQuickWindow &window)
{
    for (QQuickItem *child : window.contentItem()->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

// Whether the overlay draws `item` above `other`, both its children: by z, then by their order.
bool drawnAbove(const QList<QQuickItem *> &layers, const QQuickItem *item, const QQuickItem *other)
{
    if (item->z() != other->z())
        return item->z() > other->z();
    return layers.indexOf(item) > layers.indexOf(other);
}

// The overlay's child that holds `item`, or null when `item` is not drawn in the overlay.
const QQuickItem *layerOf(const QQuickItem *overlay, const QQuickItem *item)
{
    while (item && item->parentItem() != overlay)
        item = item->parentItem();
    return item;
}

} // namespace

void ModalWindowAccessible::install()
{
    // Factories installed later are asked first: Qt Quick's own put itself in place as its
    // library loaded.
    QAccessible::removeFactory(modalWindowFactory);
    QAccessible::installFactory(modalWindowFactory);
}

QQuickItem *ModalWindowAccessible::topModalPopup(const QQuickWindow &window)
{
    const QQuickItem *overlay = overlayOf(window);
    if (!overlay)
        return nullptr;
    const QList<QQuickItem *> layers = overlay->childItems();
    QQuickItem *top = nullptr;
    for (QQuickItem *layer : layers) {
        // A popup's item belongs to its popup; the popup says whether it is modal.
        const QObject *popup = layer->parent();
        if (!layer->isVisible() || !popup || !popup->inherits("QQuickPopup") || !popup->property("modal").toBool())
            continue;
        if (!top || drawnAbove(layers, layer, top))
            top = layer;
    }
    return top;
}

bool ModalWindowAccessible::isCovered(const QQuickItem &item)
{
    const QQuickWindow *window = item.window();
    QQuickItem *top = window ? topModalPopup(*window) : nullptr;
    if (!top)
        return false;
    const QQuickItem *overlay = top->parentItem();
    const QQuickItem *layer = layerOf(overlay, &item);
    return !layer || (layer != top && !drawnAbove(overlay->childItems(), layer, top));
}

QList<QAccessibleInterface *> ModalWindowAccessible::shownChildren() const
{
    QList<QAccessibleInterface *> children;
    QAccessibleInterface *qt = own();
    if (!qt)
        return children;
    const int count = qt->childCount();
    children.reserve(count);
    for (int index = 0; index < count; ++index) {
        if (QAccessibleInterface *child = qt->child(index))
            children.append(child);
    }
    const auto *window = qobject_cast<const QQuickWindow *>(object());
    QQuickItem *top = window ? topModalPopup(*window) : nullptr;
    if (!top)
        return children;
    const QQuickItem *overlay = top->parentItem();
    const QList<QQuickItem *> layers = overlay->childItems();
    children.removeIf([&](QAccessibleInterface *child) {
        const QQuickItem *layer = layerOf(overlay, qobject_cast<QQuickItem *>(child->object()));
        return !layer || (layer != top && !drawnAbove(layers, layer, top));
    });
    return children;
}

QAccessibleInterface *ModalWindowAccessible::child(int index) const
{
    const QList<QAccessibleInterface *> children = shownChildren();
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

int ModalWindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
}

QAccessibleInterface *ModalWindowAccessible::childAt(int x, int y) const
{
    // The children come in the order they are drawn: the last one holding the point is on top.
    const QList<QAccessibleInterface *> children = shownChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->rect().contains(x, y))
            return *it;
    }
    return nullptr;
}

} // namespace tunora

#include "ShownBoxAccessible.h"

#include "ModalWindowAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace tunora {

namespace {

QAccessibleInterface *shownBoxFactory(const QString &className, QObject *object)
{
    static StandInAccessible::FactoryWalk walk;
    if (!qobject_cast<QQuickItem *>(object))
        return nullptr;
    QAccessibleInterface *own = StandInAccessible::ownBehind(walk, className, object);
    return own ? new ShownBoxAccessible(own) : nullptr;
}

// `box`, in the scene, cut by the window and every ancestor of `item` that clips.
QRectF cutAsShown(const QQuickItem &item, QRectF box)
{
    box &= QRectF(QPointF(0, 0), QSizeF(item.window()->size()));
    for (const QQuickItem *ancestor = item.parentItem(); ancestor && !box.isEmpty(); ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            box &= ancestor->mapRectToScene(ancestor->clipRect());
    }
    return box;
}

QRect onScreen(const QQuickWindow &window, const QRectF &sceneBox)
{
    if (sceneBox.isEmpty())
        return {};
    return {window.mapToGlobal(sceneBox.topLeft().toPoint()), sceneBox.size().toSize()};
}

} // namespace

void ShownBoxAccessible::install()
{
    // Factories installed later are asked first. For an item of Qt Quick's own item class (a bare
    // Item) the first class asked about is the one Qt Quick's factory answers for too: this one
    // must come after it. Qt Quick puts its factory in place as its library loads.
    QAccessible::removeFactory(shownBoxFactory);
    QAccessible::installFactory(shownBoxFactory);
}

QRect ShownBoxAccessible::shownBox(const QQuickItem &item)
{
    const QQuickWindow *window = item.window();
    if (!window)
        return {};
    return onScreen(*window, cutAsShown(item, item.mapRectToScene(QRectF(0, 0, item.width(), item.height()))));
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> ShownBoxAccessible::relations(QAccessible::Relation match) const
{
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found = StandInAccessible::relations(match);
    for (auto &relation : found)
        relation.first = outward(relation.first);
    return found;
}

QRect ShownBoxAccessible::shownRect() const
{
    if (!own())
        return {};
    const QRect whole = own()->rect();
    const auto *item = qobject_cast<const QQuickItem *>(object());
    const QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || whole.isEmpty())
        return whole;
    // What an open sheet covers shows nothing, though it is drawn.
    if (ModalWindowAccessible::isCovered(*item))
        return {};
    if (item->width() > 0 && item->height() > 0)
        return shownBox(*item);
    // An item without a size of its own is told with the size Qt Quick lends it.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    return onScreen(*window, cutAsShown(*item, QRectF(whole.translated(-origin))));
}

QRect ShownBoxAccessible::rect() const
{
    const QRect shown = shownRect();
    if (!shown.isEmpty() || !own())
        return shown;
    // Nothing of it shows, but it still has a box: Qt's bridge leaves the Component interface out
    // of an object with an empty one, and assistive tools keep the interfaces an object had when
    // they first read it, so a row read while scrolled out could not be followed or focused once
    // back in view. Its box lies past every screen's edge, and its state says off screen.
    const QRect whole = own()->rect();
    if (whole.isEmpty())
        return whole;
    const auto *item = qobject_cast<const QQuickItem *>(object());
    const QScreen *screen = item && item->window() ? item->window()->screen() : nullptr;
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    return {QPoint(desktop.right() + 1, desktop.bottom() + 1), whole.size()};
}

QAccessible::State ShownBoxAccessible::state() const
{
    if (!own())
        return {};
    QAccessible::State state = own()->state();
    if (!state.invisible && !state.offscreen && shownRect().isEmpty())
        state.offscreen = true;
    return state;
}

} // namespace tunora

#include "ShownBoxAccessible.h"

#include "ModalWindowAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <utility>

namespace tunora {

namespace {

// The item whose own accessible is being asked for (the factory stays out of that walk), and an
// item that has none, until the walk over its classes ends.
QObject *askingOwn = nullptr;
QObject *withoutOwn = nullptr;

// Qt asks the factories for each class of an object, the most derived first, and takes the first
// answer. This one answers at the first class it is asked about, with what the others would have
// answered for the whole walk, put behind it.
QAccessibleInterface *shownBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QObject")) {
        if (object == withoutOwn)
            withoutOwn = nullptr;
        return nullptr;
    }
    if (!qobject_cast<QQuickItem *>(object) || object == askingOwn || object == withoutOwn)
        return nullptr;
    QObject *outer = std::exchange(askingOwn, object);
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    askingOwn = outer;
    if (!own) {
        withoutOwn = object;
        return nullptr;
    }
    return new ShownBoxAccessible(own, QAccessible::uniqueId(own));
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

ShownBoxAccessible::ShownBoxAccessible(QAccessibleInterface *own, QAccessible::Id ownId) : m_own(own), m_ownId(ownId), m_object(own->object()) {}

ShownBoxAccessible::~ShownBoxAccessible()
{
    // Qt keeps its own accessible in its cache under its own id, where nothing asks for it any
    // more (its object now maps to this one); it goes with this one.
    if (own())
        QAccessible::deleteAccessibleInterface(m_ownId);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> ShownBoxAccessible::relations(QAccessible::Relation match) const
{
    if (!own())
        return {};
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found = own()->relations(match);
    for (auto &relation : found)
        relation.first = outward(relation.first);
    return found;
}

int ShownBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return own() ? own()->indexOfChild(child) : -1;
}

QRect ShownBoxAccessible::shownRect() const
{
    if (!own())
        return {};
    const QRect whole = own()->rect();
    const auto *item = qobject_cast<const QQuickItem *>(m_object.data());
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
    const auto *item = qobject_cast<const QQuickItem *>(m_object.data());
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

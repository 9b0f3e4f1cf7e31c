/*
 * Reports the item's window to the shared manager, then to listeners of windowFound.
 */
#include "WindowAccessor.h"

#include "MacWindowManager.h"

#include <QPointer>
#include <QQuickWindow>

namespace tunora {

WindowAccessor::WindowAccessor(QQuickItem *parent) : QQuickItem(parent)
{
}

void WindowAccessor::componentComplete()
{
    QQuickItem::componentComplete();
    QMetaObject::invokeMethod(
        this, [self = QPointer<WindowAccessor>(this)] {
            // By this turn the item may have no window; itemChange then reports when it enters
            // one.
            if (self && self->window())
                self->report(self->window());
        },
        Qt::QueuedConnection);
}

void WindowAccessor::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // Leaving a scene sends the same change with a null window.
    if (change == ItemSceneChange && data.window)
        report(data.window);
}

void WindowAccessor::report(QQuickWindow *window)
{
    MacWindowManager::shared().attach(window);
    Q_EMIT windowFound(window);
}

} // namespace tunora

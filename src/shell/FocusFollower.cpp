#include "FocusFollower.h"

#include <QEasingCurve>
#include <QMetaProperty>
#include <QPropertyAnimation>

#include <algorithm>

namespace tunora {

namespace {

bool isFlickable(const QQuickItem *item) { return item->inherits("QQuickFlickable"); }

qreal number(const QObject *object, const char *name) { return object->property(name).toReal(); }

// The item to show for the focused one: its named part when it has one.
QQuickItem *revealTarget(QQuickItem *focused)
{
    const QVariant part = focused->property("focusRevealItem");
    if (auto *item = part.value<QQuickItem *>())
        return item;
    return focused;
}

} // namespace

FocusFollower::FocusFollower(QObject *parent) : QObject(parent) {}

FocusFollower::~FocusFollower()
{
    for (const QPointer<QPropertyAnimation> &animation : std::as_const(m_animations)) {
        if (animation)
            animation->stop();
    }
}

void FocusFollower::setScope(QQuickItem *scope)
{
    if (m_scope == scope)
        return;
    if (m_scope)
        disconnect(m_scopeWindowConnection);
    m_scope = scope;
    if (m_scope)
        m_scopeWindowConnection = connect(m_scope, &QQuickItem::windowChanged, this, &FocusFollower::watchWindow);
    watchWindow();
    Q_EMIT scopeChanged();
}

void FocusFollower::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    schedule();
}

void FocusFollower::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    Q_EMIT marginChanged();
}

void FocusFollower::setDuration(int duration)
{
    duration = std::max(0, duration);
    if (m_duration == duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

void FocusFollower::watchWindow()
{
    QQuickWindow *window = m_scope ? m_scope->window() : nullptr;
    if (window == m_window)
        return;
    disconnect(m_windowConnection);
    m_window = window;
    if (m_window)
        m_windowConnection = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusFollower::schedule);
    schedule();
}

// Deferred to the event loop's next turn: the focus may move on while a grid builds or drops
// rows, and a keyboard list names its row only after it has placed it.
void FocusFollower::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &FocusFollower::follow, Qt::QueuedConnection);
}

void FocusFollower::follow()
{
    m_scheduled = false;
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (focused != m_watchedItem) {
        disconnect(m_revealItemConnection);
        m_watchedItem = focused;
        if (focused) {
            const QMetaObject *meta = focused->metaObject();
            const int index = meta->indexOfProperty("focusRevealItem");
            if (index >= 0 && meta->property(index).hasNotifySignal()) {
                const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("schedule()"));
                m_revealItemConnection = connect(focused, meta->property(index).notifySignal(), this, slot);
            }
        }
    }
    if (focused && m_enabled)
        reveal(revealTarget(focused));
}

qreal FocusFollower::scrolledTo(qreal start, qreal length, qreal minimum, qreal maximum, qreal itemStart,
                                qreal itemLength, qreal margin)
{
    if (maximum <= minimum)
        return minimum;
    // A margin that would not leave the item room is dropped.
    margin = std::max<qreal>(0, std::min(margin, (length - itemLength) / 2));
    qreal to = start;
    if (itemStart - margin < start || itemLength + 2 * margin > length)
        to = itemStart - margin;
    else if (itemStart + itemLength + margin > start + length)
        to = itemStart + itemLength + margin - length;
    return std::clamp(to, minimum, maximum);
}

void FocusFollower::reveal(QQuickItem *item)
{
    if (!item || !m_scope || !m_scope->isVisible())
        return;
    bool inside = false;
    for (QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor == m_scope) {
            inside = true;
            break;
        }
    }
    if (!inside)
        return;
    // Innermost first: a rail moves sideways before the page moves down to it.
    QQuickItem *child = item;
    for (QQuickItem *ancestor = item->parentItem(); ancestor && child != m_scope;
         child = ancestor, ancestor = ancestor->parentItem()) {
        if (!isFlickable(ancestor) || ancestor->property("contentItem").value<QQuickItem *>() != child)
            continue;
        // A view that does not scroll by itself is moved by whoever drives it (a lazy grid is a
        // window that the page's scroller moves).
        if (!ancestor->property("interactive").toBool())
            continue;
        QQuickItem *content = child;
        const QRectF area = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        struct Axis {
            const char *position, *origin, *extent, *before, *after;
            qreal length, itemStart, itemLength;
        };
        const Axis axes[] = {
            {"contentY", "originY", "contentHeight", "topMargin", "bottomMargin", ancestor->height(), area.top(),
             area.height()},
            {"contentX", "originX", "contentWidth", "leftMargin", "rightMargin", ancestor->width(), area.left(),
             area.width()},
        };
        for (const Axis &axis : axes) {
            const qreal minimum = number(ancestor, axis.origin) - number(ancestor, axis.before);
            const qreal maximum = number(ancestor, axis.origin) + number(ancestor, axis.extent) +
                                  number(ancestor, axis.after) - axis.length;
            if (maximum <= minimum + 0.5)
                continue;
            const qreal now = number(ancestor, axis.position);
            const qreal to = scrolledTo(now, axis.length, minimum, maximum, axis.itemStart, axis.itemLength, m_margin);
            if (std::abs(to - now) >= 0.5)
                scrollTo(ancestor, axis.position, to);
        }
    }
}

void FocusFollower::scrollTo(QQuickItem *flickable, const char *property, qreal value)
{
    QPointer<QPropertyAnimation> &animation = m_animations[{flickable, QByteArray(property)}];
    if (m_duration == 0) {
        if (animation)
            animation->stop();
        flickable->setProperty(property, value);
        return;
    }
    if (!animation || animation->targetObject() != flickable) {
        delete animation;
        animation = new QPropertyAnimation(flickable, property, this);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // A running scroll is turned toward the new place from where it is, not stopped and started:
    // the window's animation driver would be stopped and started with it.
    animation->setDuration(m_duration);
    animation->setStartValue(number(flickable, property));
    animation->setEndValue(value);
    if (animation->state() == QAbstractAnimation::Running)
        animation->setCurrentTime(0);
    else
        animation->start();
}

} // namespace tunora

#include "FocusMoves.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>

namespace tunora {

namespace {

// Made with the application, so that the input before the first page asks is known too.
void startWatchingInput()
{
    FocusMoves::shared();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatchingInput)

FocusMoves::FocusMoves(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

FocusMoves &FocusMoves::shared()
{
    // Parented to the application, so that it goes with it.
    static QPointer<FocusMoves> moves;
    if (!moves)
        moves = new FocusMoves(QCoreApplication::instance());
    return *moves;
}

FocusMoves *FocusMoves::create(QQmlEngine *, QJSEngine *)
{
    FocusMoves *moves = &shared();
    QJSEngine::setObjectOwnership(moves, QJSEngine::CppOwnership);
    return moves;
}

Qt::FocusReason FocusMoves::reason() const
{
    return m_keyboard ? Qt::TabFocusReason : Qt::MouseFocusReason;
}

bool FocusMoves::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboard(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusMoves::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT lastInputWasKeyboardChanged();
}

void FocusMoves::give(QQuickItem *item, Qt::FocusReason reason)
{
    if (!item)
        return;
    item->forceActiveFocus(reason);
    if (item->metaObject()->indexOfProperty("focusReason") >= 0)
        item->setProperty("focusReason", QVariant::fromValue(reason));
}

QQuickItem *FocusMoves::firstStopIn(QQuickItem *scope)
{
    if (!scope)
        return nullptr;
    const QList<QQuickItem *> children = scope->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (child->activeFocusOnTab())
            return child;
        if (QQuickItem *inside = firstStopIn(child))
            return inside;
    }
    return nullptr;
}

QQuickItem *FocusMoves::loadingStandIn(QQuickItem *scope)
{
    if (!scope)
        return nullptr;
    const QList<QQuickItem *> children = scope->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (child->property("standsInForContent").toBool())
            return child;
        if (QQuickItem *inside = loadingStandIn(child))
            return inside;
    }
    return nullptr;
}

void FocusMoves::setAside(QQuickItem *scope)
{
    QQuickWindow *window = scope ? scope->window() : nullptr;
    QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
    if (!focused || (focused != scope && !scope->isAncestorOf(focused)))
        return;
    // The outermost item on the way that has the focus holds it in the root's scope: clearing it
    // hands the active focus to the root.
    QQuickItem *root = window->contentItem();
    QQuickItem *holder = nullptr;
    for (QQuickItem *item = focused; item && item != root; item = item->parentItem()) {
        if (item->hasFocus())
            holder = item;
    }
    if (holder)
        holder->setFocus(false, Qt::OtherFocusReason);
}

void FocusMoves::enter(QQuickItem *scope, Qt::FocusReason reason)
{
    stopWaiting();
    if (!scope)
        return;
    if (QQuickItem *stop = firstStopIn(scope)) {
        give(stop, reason);
        return;
    }
    // A screen reader hears what stands in for the content ("Loading song…"), not an unnamed pane.
    if (QQuickItem *standIn = loadingStandIn(scope))
        give(standIn, reason);
    else
        scope->forceActiveFocus(Qt::OtherFocusReason);
    QQuickWindow *window = scope->window();
    if (!window)
        return;
    m_waitingScope = scope;
    m_waitingReason = reason;
    m_frameConnection = connect(window, &QQuickWindow::afterAnimating, this, &FocusMoves::retryEntering);
}

void FocusMoves::stopWaiting()
{
    disconnect(m_frameConnection);
    m_waitingScope = nullptr;
}

void FocusMoves::retryEntering()
{
    QQuickItem *scope = m_waitingScope;
    QQuickWindow *window = scope ? scope->window() : nullptr;
    if (!window || !scope->isVisible()) {
        stopWaiting();
        return;
    }
    // Still waiting while the focus sits on the scope, on what stands in for its content, on a
    // pane inside it that the loading content took, or on an item around it that took the focus
    // back when what held it hid; a control taking it, or anything else, is the user's own move.
    QQuickItem *focused = window->activeFocusItem();
    const bool waiting = focused
        && (focused == scope || scope->isAncestorOf(focused) || focused->isAncestorOf(scope))
        && !focused->activeFocusOnTab();
    if (!waiting) {
        stopWaiting();
        return;
    }
    if (QQuickItem *stop = firstStopIn(scope)) {
        const Qt::FocusReason reason = m_waitingReason;
        stopWaiting();
        give(stop, reason);
        return;
    }
    // What stands in for the content may show after the scope took the focus, or take over from
    // one that ended (the load ended offline, with no control to go to).
    if (!focused->property("standsInForContent").toBool()) {
        if (QQuickItem *standIn = loadingStandIn(scope))
            give(standIn, m_waitingReason);
    }
}

} // namespace tunora

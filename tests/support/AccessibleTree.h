#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace tunora::test {

// "role: name" of every object of the accessibility tree under `root`, in reading order, the
// role as a hexadecimal QAccessible::Role: what a screen reader's review walks. Objects the
// screen hides are left out, as the platform leaves them out.
inline void collectAccessibleTree(QAccessibleInterface *root, QStringList &found, int depth = 0)
{
    if (!root || !root->isValid() || depth > 60 || root->state().invisible)
        return;
    found.append(QString::number(int(root->role()), 16) + QStringLiteral(": ") + root->text(QAccessible::Name));
    for (int i = 0; i < root->childCount(); ++i)
        collectAccessibleTree(root->child(i), found, depth + 1);
}

inline QStringList accessibleTree(QQuickWindow &window)
{
    QStringList found;
    collectAccessibleTree(QAccessible::queryAccessibleInterface(&window), found);
    return found;
}

inline QString treeEntry(QAccessible::Role role, const QString &name)
{
    return QString::number(int(role), 16) + QStringLiteral(": ") + name;
}

// The part of `item` that shows, in the scene: its box cut by every ancestor that clips it and
// by the window.
inline QRectF shownPartOf(const QQuickItem *item)
{
    QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->window())
        shown &= QRectF(QPointF(0, 0), QSizeF(item->window()->size()));
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            shown &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
    }
    return shown;
}

// Whether `item` or an item it stands in draws fully transparent.
inline bool isTransparent(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (qFuzzyIsNull(item->opacity()))
            return true;
    }
    return false;
}

// The Tab stops under `root` that tell assistive tools (and a magnifier that follows them) a box
// other than the part of them that shows: the item cut by every ancestor that clips it and by the
// window. Every stop counts, focused or not; one scrolled wholly out of sight must say it is off
// screen. One line for each, for a failure message.
inline QStringList boxesUnlikeDrawn(QQuickItem *root)
{
    QStringList unlike;
    QQuickWindow *window = root->window();
    if (!window)
        return {QStringLiteral("no window")};
    const auto box = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || !item->isEnabled())
            return;
        QAccessibleInterface *accessible = item->activeFocusOnTab() ? QAccessible::queryAccessibleInterface(item) : nullptr;
        // A stop drawn fully transparent (a card's play button until the card is hovered or
        // focused) draws no box: Qt tells none.
        if (accessible && !isTransparent(item)) {
            const QRectF shown = shownPartOf(item);
            const QString who = QStringLiteral("\"%1\" (%2)").arg(
                accessible->text(QAccessible::Name),
                item->objectName().isEmpty() ? QString::fromUtf8(item->metaObject()->className()) : item->objectName());
            const QRect told = accessible->rect();
            if (shown.isEmpty()) {
                if (!accessible->state().offscreen)
                    unlike.append(who + QStringLiteral(": told %1 and on screen, drawn nowhere").arg(box(told)));
            } else {
                const QRect drawn(window->mapToGlobal(shown.topLeft().toPoint()), shown.size().toSize());
                const auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
                if (!near(told.left(), drawn.left()) || !near(told.top(), drawn.top()) ||
                    !near(told.right(), drawn.right()) || !near(told.bottom(), drawn.bottom()))
                    unlike.append(who + QStringLiteral(": told %1, drawn %2").arg(box(told), box(drawn)));
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            self(self, child);
    };
    visit(visit, root);
    return unlike;
}

// The first visible Tab stop under `root` that assistive tools know by `name`; null when none.
inline QQuickItem *tabStopNamed(QQuickItem *root, const QString &name)
{
    if (!root->isVisible())
        return nullptr;
    if (root->activeFocusOnTab()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(root);
        if (accessible && accessible->text(QAccessible::Name) == name)
            return root;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = tabStopNamed(child, name))
            return found;
    }
    return nullptr;
}

// The first button under `root` (a popup's too, under the window's content) that assistive tools
// know by `name`; null when none.
inline QQuickItem *buttonNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
        if (child->inherits("QQuickAbstractButton") && accessible && accessible->text(QAccessible::Name) == name)
            return child;
        if (QQuickItem *found = buttonNamed(child, name))
            return found;
    }
    return nullptr;
}

// The nearest view around `item` that the user scrolls up and down; null when none does.
inline QQuickItem *scrollingViewOf(QQuickItem *item)
{
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (view->inherits("QQuickFlickable") && view->property("interactive").toBool() &&
            view->property("contentHeight").toReal() > view->height())
            return view;
    }
    return nullptr;
}

// Where `view` must scroll to so that `fraction` of `item`'s height lies above the view's top
// edge; beyond the furthest the view goes when it cannot.
inline qreal contentYCutting(QQuickItem *view, QQuickItem *item, qreal fraction)
{
    auto *content = view->property("contentItem").value<QQuickItem *>();
    return item->mapToItem(content, QPointF(0, 0)).y() + fraction * item->height();
}

inline qreal furthestContentY(QQuickItem *view)
{
    return view->property("originY").toReal() + view->property("contentHeight").toReal() - view->height();
}

// Scrolls the nearest view around `item` that the user scrolls, so that `fraction` of the item's
// height lies above the view's top edge (as far as the view goes). False when no view scrolls it.
inline bool scrollPartlyOut(QQuickItem *item, qreal fraction)
{
    QQuickItem *view = scrollingViewOf(item);
    if (!view)
        return false;
    view->setProperty("contentY", qBound(view->property("originY").toReal(), contentYCutting(view, item, fraction),
                                         furthestContentY(view)));
    return true;
}

// Scrolls so that a Tab stop under `root` is cut by the top edge of its scrolling view, at
// `fraction` of its height where the view goes that far, else as far as it goes: the stop lowest
// in its view that can be cut so. The stop cut; null when none can be.
inline QQuickItem *scrollAStopPartlyOut(QQuickItem *root, qreal fraction)
{
    QQuickItem *chosen = nullptr;
    QQuickItem *chosenView = nullptr;
    qreal chosenAt = 0;
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || !item->isEnabled())
            return;
        if (item->activeFocusOnTab() && item->height() > 2) {
            if (QQuickItem *view = scrollingViewOf(item)) {
                const qreal top = contentYCutting(view, item, 0);
                const qreal at = qMin(contentYCutting(view, item, fraction), furthestContentY(view));
                if (at > top + 1 && at < top + item->height() - 1 && (!chosen || at > chosenAt)) {
                    chosen = item;
                    chosenView = view;
                    chosenAt = at;
                }
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            self(self, child);
    };
    visit(visit, root);
    if (chosen)
        chosenView->setProperty("contentY", chosenAt);
    return chosen;
}

// As scrollAStopPartlyOut, for a test that needs a stop really cut: why it could not be done, or
// empty once a stop shows part of its height.
inline QString cutAStopPartlyOut(QQuickItem *root, qreal fraction)
{
    QQuickItem *stop = scrollAStopPartlyOut(root, fraction);
    if (!stop)
        return QStringLiteral("no stop scrolls");
    const QRectF part = shownPartOf(stop);
    if (part.height() >= 1 && part.height() < stop->height() - 1)
        return {};
    const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
    return QStringLiteral("%1 shows %2 of %3")
        .arg(accessible ? accessible->text(QAccessible::Name) : stop->objectName())
        .arg(part.height())
        .arg(stop->height());
}

} // namespace tunora::test

#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

namespace tunora::test {

// What a screen reader says for `item`: its accessible name.
inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Whether `item` shows whole inside `page` and inside every scrolling view between the two.
inline bool isShownIn(QQuickItem *item, QQuickItem *page)
{
    const auto inside = [item](QQuickItem *area) {
        const QRectF rect = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        return rect.top() >= -1 && rect.left() >= -1 && rect.bottom() <= area->height() + 1 &&
               rect.right() <= area->width() + 1;
    };
    for (QQuickItem *ancestor = item->parentItem(); ancestor && ancestor != page; ancestor = ancestor->parentItem()) {
        if (ancestor->inherits("QQuickFlickable") && !inside(ancestor))
            return false;
    }
    return inside(page);
}

// The part of a focused item that must show: a keyboard list's row, or the item itself.
inline QQuickItem *shownPart(QQuickItem *focused)
{
    if (auto *part = focused->property("focusRevealItem").value<QQuickItem *>())
        return part;
    return focused;
}

// Presses Tab in `window` as a user does, from wherever the focus is, until the focus comes back
// to a control it reached before (the round is over), leaves `page`, or `maxPresses` ran out.
// After each press the focused control must come into view and have an accessible name. Returns
// the accessible names in the order reached, for the caller to compare with the page's controls
// (a control Tab skips, or a round cut short, shows there); on a failure the test has failed
// (check QTest::currentTestFailed()).
inline QStringList walkWithTab(QQuickWindow &window, QQuickItem *page, int maxPresses = 400,
                               QList<QPointer<QQuickItem>> *reachedItems = nullptr)
{
    QStringList names;
    // A control is known by its item and its name: a pooled card shows another song in the same item.
    QList<QPair<QPointer<QQuickItem>, QString>> reached;
    for (int press = 0; press < maxPresses; ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem *focused = window.activeFocusItem();
        if (!focused || !page->isAncestorOf(focused))
            return names;
        // A lazy list may have let the first controls go: any control reached before ends the round.
        const QString name = accessibleName(focused);
        if (reached.contains(qMakePair(QPointer<QQuickItem>(focused), name)))
            return names;
        reached.append(qMakePair(QPointer<QQuickItem>(focused), name));
        names.append(name);
        if (reachedItems)
            reachedItems->append(focused);
        if (name.isEmpty()) {
            QStringList path;
            for (QQuickItem *item = focused; item && item != page; item = item->parentItem())
                path.prepend(item->objectName().isEmpty() ? QString::fromUtf8(item->metaObject()->className())
                                                          : item->objectName());
            QTest::qFail(qPrintable(QStringLiteral("a control without a name after \"%1\" (%2)")
                                        .arg(names.join(QStringLiteral(", ")), path.join(QLatin1Char('/')))),
                         __FILE__, __LINE__);
            return names;
        }
        if (!QTest::qWaitFor([&] { return window.activeFocusItem() == focused && isShownIn(shownPart(focused), page); })) {
            QTest::qFail(qPrintable(QStringLiteral("\"%1\" out of view").arg(name)), __FILE__, __LINE__);
            return names;
        }
    }
    QTest::qFail("Tab never came back to the first control", __FILE__, __LINE__);
    return names;
}

// The controls of `page` that Tab stops on as the page stands: shown, enabled, taking focus on Tab.
inline QList<QPointer<QQuickItem>> tabStopsIn(QQuickItem *page)
{
    QList<QPointer<QQuickItem>> stops;
    const auto visit = [&stops](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || !item->isEnabled())
            return;
        if (item->activeFocusOnTab())
            stops.append(item);
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            self(self, child);
    };
    visit(visit, page);
    return stops;
}

// walkWithTab over a page whose controls are all built, or whose lazy views are each one stop:
// after the round, every control the page held when it began must have been reached, once.
inline QStringList walkReachingEveryControl(QQuickWindow &window, QQuickItem *page, int maxPresses = 400)
{
    const QList<QPointer<QQuickItem>> stops = tabStopsIn(page);
    QList<QPointer<QQuickItem>> reached;
    const QStringList names = walkWithTab(window, page, maxPresses, &reached);
    if (QTest::currentTestFailed())
        return names;
    for (const QPointer<QQuickItem> &stop : stops) {
        if (stop && stop->isVisible() && !reached.contains(stop)) {
            QTest::qFail(qPrintable(QStringLiteral("Tab never reached \"%1\" (%2) in %3")
                                        .arg(accessibleName(stop), QString::fromUtf8(stop->metaObject()->className()),
                                             names.join(QStringLiteral(", ")))),
                         __FILE__, __LINE__);
            return names;
        }
    }
    return names;
}

} // namespace tunora::test

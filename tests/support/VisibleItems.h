#pragma once

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QQuickItem>
#include <QSet>
#include <QString>

#include <optional>

namespace tunora::test {

namespace detail {

// The items a list or grid view holds now: the delegates of its rows (built ones only), its
// header, footer and highlight.
inline QSet<QQuickItem *> heldByView(QQuickItem *view)
{
    QSet<QQuickItem *> held;
    for (const char *name : {"headerItem", "footerItem", "highlightItem"}) {
        if (auto *item = view->property(name).value<QQuickItem *>())
            held.insert(item);
    }
    const int count = view->property("count").toInt();
    for (int row = 0; row < count; ++row) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        if (item)
            held.insert(item);
    }
    return held;
}

// A view's delegate carries the view's attached object (GridView.view, ListView.isCurrentItem).
inline bool isViewDelegate(QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickItemViewAttached"))
            return true;
    }
    return false;
}

} // namespace detail

// The shown items named `objectName` under `root`, depth first; hidden branches are skipped, and
// so are the delegates a view has let go of: pooled for reuse, or released while still referenced,
// such a delegate stays a visible child of the view's content and is only left out of drawing.
inline QList<QQuickItem *> findAll(QQuickItem *root, const QString &objectName)
{
    std::optional<QSet<QQuickItem *>> held;
    if (QQuickItem *view = root->parentItem();
        view && view->inherits("QQuickItemView") && view->property("contentItem").value<QQuickItem *>() == root)
        held = detail::heldByView(view);
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (held && !held->contains(child) && detail::isViewDelegate(child))
            continue;
        if (child->objectName() == objectName)
            found.append(child);
        found += findAll(child, objectName);
    }
    return found;
}

inline QQuickItem *findVisible(QQuickItem *root, const QString &objectName)
{
    const QList<QQuickItem *> all = findAll(root, objectName);
    return all.isEmpty() ? nullptr : all.first();
}

// Where a click on `item` lands, in scene coordinates.
inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(item->boundingRect().center()).toPoint();
}

// Cards less than a card's height apart stand in one row: those of a row must start and end
// together. What differs, or an empty text when the cards of every row line up (and at least two
// stand side by side).
inline QString rowsOfCardsMisaligned(const QList<QQuickItem *> &cards)
{
    int besideAnother = 0;
    for (QQuickItem *one : cards) {
        const QRectF box = one->mapRectToScene(one->boundingRect());
        for (QQuickItem *other : cards) {
            const QRectF otherBox = other->mapRectToScene(other->boundingRect());
            if (one == other || qAbs(otherBox.top() - box.top()) >= box.height())
                continue;
            if (qAbs(otherBox.top() - box.top()) > 0.5 || qAbs(otherBox.bottom() - box.bottom()) > 0.5)
                return QStringLiteral("%1 from %2 to %3 beside %4 from %5 to %6")
                    .arg(one->objectName()).arg(box.top()).arg(box.bottom())
                    .arg(other->objectName()).arg(otherBox.top()).arg(otherBox.bottom());
            ++besideAnother;
        }
    }
    return besideAnother > 0 ? QString() : QStringLiteral("no two cards side by side");
}

} // namespace tunora::test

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

// The Tab stops under `root` that tell assistive tools (and a magnifier that follows them) a box
// other than the part of them that shows: the item cut by every ancestor that clips it and by the
// window. A stop scrolled wholly out of sight is left out. One line for each, for a failure message.
inline QStringList boxesUnlikeDrawn(QQuickItem *root)
{
    QStringList unlike;
    QQuickWindow *window = root->window();
    if (!window)
        return {QStringLiteral("no window")};
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || !item->isEnabled())
            return;
        if (item->activeFocusOnTab()) {
            QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            shown &= QRectF(QPointF(0, 0), window->size());
            for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
                if (ancestor->clip())
                    shown &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
            }
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
            if (!shown.isEmpty() && accessible) {
                const QRect drawn(window->mapToGlobal(shown.topLeft().toPoint()), shown.size().toSize());
                const QRect told = accessible->rect();
                const auto near = [](int a, int b) { return qAbs(a - b) <= 1; };
                if (!near(told.left(), drawn.left()) || !near(told.top(), drawn.top()) ||
                    !near(told.right(), drawn.right()) || !near(told.bottom(), drawn.bottom())) {
                    const auto box = [](const QRect &r) {
                        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
                    };
                    unlike.append(QStringLiteral("\"%1\" (%2): told %3, drawn %4")
                                      .arg(accessible->text(QAccessible::Name),
                                           item->objectName().isEmpty() ? QString::fromUtf8(item->metaObject()->className())
                                                                        : item->objectName(),
                                           box(told), box(drawn)));
                }
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            self(self, child);
    };
    visit(visit, root);
    return unlike;
}

} // namespace tunora::test

#pragma once

#include <QAccessible>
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

} // namespace tunora::test

#pragma once

#include <QList>
#include <QPoint>
#include <QQuickItem>
#include <QString>

namespace tunora::test {

// The shown items named `objectName` under `root`, depth first; hidden branches are skipped.
inline QList<QQuickItem *> findAll(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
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

} // namespace tunora::test

#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

#include <algorithm>

namespace tunora::bench {

// The first item below `root`, depth first, with this object name.
inline QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// The value below which `fraction` of the values lie (nearest rank); 0 for none.
inline double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(fraction * values.size())));
}

} // namespace tunora::bench

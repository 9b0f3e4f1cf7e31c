#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace tunora {

// The list without later repeats of an id; the first of each id keeps its place.
template<typename T>
QList<T> uniqueByID(QList<T> values)
{
    QSet<QString> seen;
    seen.reserve(values.size());
    QList<T> unique;
    unique.reserve(values.size());
    for (T &value : values) {
        if (!seen.contains(value.id)) {
            seen.insert(value.id);
            unique.append(std::move(value));
        }
    }
    return unique;
}

} // namespace tunora

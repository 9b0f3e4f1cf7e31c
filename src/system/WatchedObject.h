#pragma once

#include <QObject>
#include <QPointer>

namespace tunora {

// Points `watched` at `candidate` when that is a T, else at nothing, and first drops every
// connection the old one made to `receiver`, so a view's store or player can be handed over
// without the old one's signals still arriving. False when it already pointed there.
template<typename T>
bool rewatch(QObject *receiver, QPointer<T> &watched, QObject *candidate)
{
    T *next = qobject_cast<T *>(candidate);
    if (next == watched)
        return false;
    if (watched)
        QObject::disconnect(watched, nullptr, receiver, nullptr);
    watched = next;
    return true;
}

} // namespace tunora

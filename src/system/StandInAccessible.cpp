/*
 * Hands everything on to another accessible, known by its id in Qt's cache, and finds that one for
 * a factory while Qt walks an object's classes.
 */
#include "StandInAccessible.h"

#include <utility>

namespace tunora {

StandInAccessible::StandInAccessible(QAccessibleInterface *own)
    : m_own(own), m_ownId(QAccessible::uniqueId(own)), m_object(own->object())
{
}

StandInAccessible::~StandInAccessible()
{
    if (own())
        QAccessible::deleteAccessibleInterface(m_ownId);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> StandInAccessible::relations(QAccessible::Relation match) const
{
    return own() ? own()->relations(match) : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
}

QAccessibleInterface *StandInAccessible::ownBehind(FactoryWalk &walk, const QString &className, QObject *object)
{
    // QObject ends the walk, so the note goes here, before another object can reuse the address.
    if (className == QLatin1String("QObject")) {
        if (object == walk.withoutOwn)
            walk.withoutOwn = nullptr;
        return nullptr;
    }
    if (object == walk.askingOwn || object == walk.withoutOwn)
        return nullptr;
    // The query asks the factories again for this object; askingOwn makes that inner walk answer
    // null instead of recursing.
    QObject *outer = std::exchange(walk.askingOwn, object);
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    walk.askingOwn = outer;
    if (!own)
        walk.withoutOwn = object;
    return own;
}

} // namespace tunora

#pragma once

#include "StandInAccessible.h"

#include <QRect>

class QQuickItem;

namespace tunora {

// The accessible of every Qt Quick item: Qt Quick's own, but for the box it reports. Qt 6.4 tells
// assistive tools (and a magnifier that follows them) an item's whole box where it lies, also when
// a scrolling view or the window cuts it: a card half scrolled out of its grid was told in full,
// above the window. This one tells the part that shows; an item with nothing showing is off
// screen, its box past the screens' edge. Everything else is Qt Quick's accessible, which this
// one stands in front of.
class ShownBoxAccessible final : public StandInAccessible {
public:
    // Puts the factory in place, ahead of those installed before. Call it before the first window
    // is made; again is harmless.
    static void install();

    // The part of `item` that shows, in screen coordinates: its box cut by the window and by every
    // ancestor that clips. Empty when nothing of it shows.
    static QRect shownBox(const QQuickItem &item);

    explicit ShownBoxAccessible(QAccessibleInterface *own) : StandInAccessible(own) {}

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override { return outward(StandInAccessible::focusChild()); }
    QAccessibleInterface *childAt(int x, int y) const override { return outward(StandInAccessible::childAt(x, y)); }
    QAccessibleInterface *parent() const override { return outward(StandInAccessible::parent()); }
    QAccessibleInterface *child(int index) const override { return outward(StandInAccessible::child(index)); }
    QRect rect() const override;
    QAccessible::State state() const override;

private:
    // The part that shows, on screen; empty when nothing shows.
    QRect shownRect() const;

    // Qt's accessible never leaves here as itself: tools must meet this one.
    QAccessibleInterface *outward(QAccessibleInterface *found) const
    {
        return found && found == own() ? const_cast<ShownBoxAccessible *>(this) : found;
    }
};

} // namespace tunora

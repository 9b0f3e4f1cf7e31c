#pragma once

#include "StandInAccessible.h"

#include <QList>

class QQuickItem;
class QQuickWindow;

namespace tunora {

// The accessible of every Qt Quick window: Qt Quick's own, but for its children while a modal
// popup (a sheet, a dialog) is open. Qt 6.4 keeps what the popup covers among the window's
// children, so a screen reader moving through the window read the page under an article sheet
// as if it showed. Meanwhile the window has only the top modal popup and what is drawn above it
// (its menus, its tooltips, a popup opened from it); what lies under it is back once it closes.
// Everything else is Qt Quick's accessible, which this one stands in front of.
class ModalWindowAccessible final : public StandInAccessible {
public:
    // Puts the factory in place, ahead of those installed before. Call it before the first window
    // is made; again is harmless.
    static void install();

    // The item of the open modal popup drawn on top of `window`, or null when none is open.
    static QQuickItem *topModalPopup(const QQuickWindow &window);
    // Whether an open modal popup covers `item`: it lies under the top one, or outside the popups.
    static bool isCovered(const QQuickItem &item);

    explicit ModalWindowAccessible(QAccessibleInterface *own) : StandInAccessible(own) {}

    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return int(shownChildren().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    // Qt's children of the window, less what an open modal popup covers.
    QList<QAccessibleInterface *> shownChildren() const;
};

} // namespace tunora

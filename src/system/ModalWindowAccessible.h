#pragma once

#include <QAccessibleInterface>
#include <QList>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace tunora {

// The accessible of every Qt Quick window: Qt Quick's own, but for its children while a modal
// popup (a sheet, a dialog) is open. Qt 6.4 keeps what the popup covers among the window's
// children, so a screen reader moving through the window read the page under an article sheet
// as if it showed. Meanwhile the window has only the top modal popup and what is drawn above it
// (its menus, its tooltips, a popup opened from it); what lies under it is back once it closes.
// Everything else is Qt Quick's accessible, which this one stands in front of.
class ModalWindowAccessible final : public QAccessibleInterface {
public:
    // Puts the factory in place, ahead of those installed before. Call it before the first window
    // is made; again is harmless.
    static void install();

    // The item of the open modal popup drawn on top of `window`, or null when none is open.
    static QQuickItem *topModalPopup(const QQuickWindow &window);
    // Whether an open modal popup covers `item`: it lies under the top one, or outside the popups.
    static bool isCovered(const QQuickItem &item);

    ModalWindowAccessible(QAccessibleInterface *own, QAccessible::Id ownId);
    ~ModalWindowAccessible() override;
    ModalWindowAccessible(const ModalWindowAccessible &) = delete;
    ModalWindowAccessible &operator=(const ModalWindowAccessible &) = delete;

    bool isValid() const override { return own() && own()->isValid(); }
    QObject *object() const override { return m_object; }
    QWindow *window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override { return own() ? own()->focusChild() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override { return own() ? own()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return int(shownChildren().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text type) const override { return own() ? own()->text(type) : QString(); }
    void setText(QAccessible::Text type, const QString &text) override
    {
        if (own())
            own()->setText(type, text);
    }
    QRect rect() const override { return own() ? own()->rect() : QRect(); }
    QAccessible::Role role() const override { return own() ? own()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override { return own() ? own()->state() : QAccessible::State(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return own() ? own()->interface_cast(type) : nullptr; }
    void virtual_hook(int id, void *data) override
    {
        if (own())
            own()->virtual_hook(id, data);
    }

private:
    // Qt's children of the window, less what an open modal popup covers.
    QList<QAccessibleInterface *> shownChildren() const;

    // Qt's, while Qt's cache still holds it: when the application goes, the cache deletes its
    // accessibles in no set order, so Qt's may go before this one.
    QAccessibleInterface *own() const
    {
        return QAccessible::accessibleInterface(m_ownId) == m_own ? m_own : nullptr;
    }

    QAccessibleInterface *m_own;
    QAccessible::Id m_ownId;
    QPointer<QObject> m_object;
};

} // namespace tunora

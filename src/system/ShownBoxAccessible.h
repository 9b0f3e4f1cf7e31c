#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QRect>

class QQuickItem;

namespace tunora {

// The accessible of every Qt Quick item: Qt Quick's own, but for the box it reports. Qt 6.4 tells
// assistive tools (and a magnifier that follows them) an item's whole box where it lies, also when
// a scrolling view or the window cuts it: a card half scrolled out of its grid was told in full,
// above the window. This one tells the part that shows; an item with nothing showing is off
// screen, its box past the screens' edge. Everything else is Qt Quick's accessible, which this
// one stands in front of.
class ShownBoxAccessible final : public QAccessibleInterface {
public:
    // Puts the factory in place, ahead of those installed before. Call it before the first window
    // is made; again is harmless.
    static void install();

    // The part of `item` that shows, in screen coordinates: its box cut by the window and by every
    // ancestor that clips. Empty when nothing of it shows.
    static QRect shownBox(const QQuickItem &item);

    ShownBoxAccessible(QAccessibleInterface *own, QAccessible::Id ownId);
    ~ShownBoxAccessible() override;
    ShownBoxAccessible(const ShownBoxAccessible &) = delete;
    ShownBoxAccessible &operator=(const ShownBoxAccessible &) = delete;

    bool isValid() const override { return own() && own()->isValid(); }
    QObject *object() const override { return m_object; }
    QWindow *window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override { return own() ? outward(own()->focusChild()) : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return own() ? outward(own()->childAt(x, y)) : nullptr; }
    QAccessibleInterface *parent() const override { return own() ? outward(own()->parent()) : nullptr; }
    QAccessibleInterface *child(int index) const override { return own() ? outward(own()->child(index)) : nullptr; }
    int childCount() const override { return own() ? own()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text type) const override { return own() ? own()->text(type) : QString(); }
    void setText(QAccessible::Text type, const QString &text) override
    {
        if (own())
            own()->setText(type, text);
    }
    QRect rect() const override;
    QAccessible::Role role() const override { return own() ? own()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override;
    QColor foregroundColor() const override { return own() ? own()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return own() ? own()->backgroundColor() : QColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return own() ? own()->interface_cast(type) : nullptr; }
    void virtual_hook(int id, void *data) override
    {
        if (own())
            own()->virtual_hook(id, data);
    }

    // Qt Quick's own accessible behind this one, under its id in Qt's cache.
    QAccessible::Id ownId() const { return m_ownId; }

private:
    // The part that shows, on screen; empty when nothing shows.
    QRect shownRect() const;

    // Qt's accessible never leaves here as itself: tools must meet this one.
    QAccessibleInterface *outward(QAccessibleInterface *found) const
    {
        return found == m_own ? const_cast<ShownBoxAccessible *>(this) : found;
    }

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

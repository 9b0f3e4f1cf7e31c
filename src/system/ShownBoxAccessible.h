#pragma once

#include <QAccessibleInterface>
#include <QRect>

class QQuickItem;

namespace tunora {

// The accessible of every Qt Quick item: Qt Quick's own, but for the box it reports. Qt 6.4 tells
// assistive tools (and a magnifier that follows them) an item's whole box where it lies, also when
// a scrolling view or the window cuts it: a card half scrolled out of its grid was told in full,
// above the window. This one tells the part that shows, and an item with nothing showing is
// off screen. Everything else is Qt Quick's accessible, which this one stands in front of.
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

    bool isValid() const override { return m_own->isValid(); }
    QObject *object() const override { return m_own->object(); }
    QWindow *window() const override { return m_own->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override { return outward(m_own->focusChild()); }
    QAccessibleInterface *childAt(int x, int y) const override { return outward(m_own->childAt(x, y)); }
    QAccessibleInterface *parent() const override { return outward(m_own->parent()); }
    QAccessibleInterface *child(int index) const override { return outward(m_own->child(index)); }
    int childCount() const override { return m_own->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text type) const override { return m_own->text(type); }
    void setText(QAccessible::Text type, const QString &text) override { m_own->setText(type, text); }
    QRect rect() const override;
    QAccessible::Role role() const override { return m_own->role(); }
    QAccessible::State state() const override;
    QColor foregroundColor() const override { return m_own->foregroundColor(); }
    QColor backgroundColor() const override { return m_own->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override { return m_own->interface_cast(type); }
    void virtual_hook(int id, void *data) override { m_own->virtual_hook(id, data); }

private:
    // Qt's accessible never leaves here as itself: tools must meet this one.
    QAccessibleInterface *outward(QAccessibleInterface *found) const
    {
        return found == m_own ? const_cast<ShownBoxAccessible *>(this) : found;
    }

    QAccessibleInterface *m_own;
    QAccessible::Id m_ownId;
};

} // namespace tunora

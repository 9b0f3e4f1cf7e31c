#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace tunora {

// An accessible that stands in front of Qt Quick's own for the same object: assistive tools meet
// this one, which passes on to Qt's whatever it does not change. Qt keeps its own in its cache
// under its own id, where nothing asks for it any more (the object now maps to the stand-in); it
// goes with the stand-in, and the stand-in goes with its object as Qt's would.
class StandInAccessible : public QAccessibleInterface {
public:
    ~StandInAccessible() override;
    StandInAccessible(const StandInAccessible &) = delete;
    StandInAccessible &operator=(const StandInAccessible &) = delete;

    bool isValid() const override { return own() && own()->isValid(); }
    QObject *object() const override { return m_object; }
    QWindow *window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override { return own() ? own()->focusChild() : nullptr; }
    QAccessibleInterface *childAt(int x, int y) const override { return own() ? own()->childAt(x, y) : nullptr; }
    QAccessibleInterface *parent() const override { return own() ? own()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override { return own() ? own()->child(index) : nullptr; }
    int childCount() const override { return own() ? own()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override { return own() ? own()->indexOfChild(child) : -1; }
    QString text(QAccessible::Text type) const override { return own() ? own()->text(type) : QString(); }
    void setText(QAccessible::Text type, const QString &text) override
    {
        if (own())
            own()->setText(type, text);
    }
    QRect rect() const override { return own() ? own()->rect() : QRect(); }
    QAccessible::Role role() const override { return own() ? own()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override { return own() ? own()->state() : QAccessible::State(); }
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

    // What a factory of stand-ins keeps while Qt walks an object's classes: the object whose own
    // accessible is being asked for (the factory stays out of that walk), and an object that has
    // none, until the walk ends.
    struct FactoryWalk {
        QObject *askingOwn = nullptr;
        QObject *withoutOwn = nullptr;
    };

    // Qt's own accessible for `object`, for a factory to stand in front of; null where the factory
    // gives no answer. Qt asks the factories for each class of an object, the most derived first,
    // and takes the first answer: a factory answers at the first class it is asked about, with what
    // the others would have answered for the whole walk.
    static QAccessibleInterface *ownBehind(FactoryWalk &walk, const QString &className, QObject *object);

protected:
    explicit StandInAccessible(QAccessibleInterface *own);

    // Qt's, while Qt's cache still holds it: when the application goes, the cache deletes its
    // accessibles in no set order, so Qt's may go before this one.
    QAccessibleInterface *own() const
    {
        return QAccessible::accessibleInterface(m_ownId) == m_own ? m_own : nullptr;
    }

private:
    QAccessibleInterface *m_own;
    QAccessible::Id m_ownId;
    QPointer<QObject> m_object;
};

} // namespace tunora

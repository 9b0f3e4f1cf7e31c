#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>

namespace tunora::test {

// Every item that takes the active focus, as assistive technology hears of it: the accessible
// name, description and role the item has at the moment its focus-in event arrives. Qt sends its
// accessibility focus event from there, before the item's own focus handlers run, so a description
// set in those comes too late for what a screen reader says first. (The offscreen platform sends
// no accessibility events, so the log reads the focus-in events themselves.) Records while it lives.
class FocusEventLog : public QObject {
public:
    struct Event {
        QAccessible::Role role;
        QString name;
        QString description;
        QString item;
        const QObject *target;
    };

    FocusEventLog()
    {
        QAccessible::setActive(true);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FocusEventLog() override { QCoreApplication::instance()->removeEventFilter(this); }

    const QList<Event> &events() const { return m_events; }
    QStringList names() const
    {
        QStringList names;
        for (const Event &event : m_events)
            names.append(event.name);
        return names;
    }

    // Role, name and description a line, for a failure message.
    QString describe() const
    {
        QStringList lines;
        for (const Event &event : m_events)
            lines.append(QStringLiteral("%1 %2 \"%3\": \"%4\"").arg(event.item).arg(int(event.role)).arg(event.name, event.description));
        return lines.join(QStringLiteral("; "));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && qobject_cast<QQuickItem *>(watched)) {
            // As Qt finds the object to report: the item, or the nearest owner, with accessibility
            // properties of its own; an item with none on the way (the window's root) is not reported.
            QObject *reported = watched;
            while (reported && !hasAccessibleProperties(reported))
                reported = reported->parent();
            QAccessibleInterface *accessible = reported ? QAccessible::queryAccessibleInterface(reported) : nullptr;
            if (accessible)
                m_events.append({accessible->role(), accessible->text(QAccessible::Name),
                                 accessible->text(QAccessible::Description), describeItem(reported), watched});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString describeItem(const QObject *object)
    {
        return QString::fromUtf8(object->metaObject()->className()) + QLatin1Char('/') + object->objectName();
    }

    // QML's attached Accessible object is made as a child of the object it describes.
    static bool hasAccessibleProperties(const QObject *object)
    {
        for (const QObject *child : object->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return true;
        }
        return false;
    }

    QList<Event> m_events;
};

} // namespace tunora::test

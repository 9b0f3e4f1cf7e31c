#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

namespace tunora::test {

// The focus events the views send to assistive technology, as a screen reader gets them: what the
// focused object is named and described as at the moment of the event (a reader speaks those, and
// a description set only after the event comes too late). Records while it lives; one at a time.
class FocusEventLog {
public:
    struct Event {
        QAccessible::Role role;
        QString name;
        QString description;
    };

    FocusEventLog()
    {
        QAccessible::setActive(true);
        current() = this;
        QAccessible::installUpdateHandler(&FocusEventLog::record);
    }
    ~FocusEventLog()
    {
        QAccessible::installUpdateHandler(nullptr);
        current() = nullptr;
    }
    FocusEventLog(const FocusEventLog &) = delete;
    FocusEventLog &operator=(const FocusEventLog &) = delete;

    const QList<Event> &events() const { return m_events; }
    void clear() { m_events.clear(); }

    // "role name: description" a line, for a failure message.
    QString describe() const
    {
        QStringList lines;
        for (const Event &event : m_events)
            lines.append(QStringLiteral("%1 \"%2\": \"%3\"").arg(int(event.role)).arg(event.name, event.description));
        return lines.join(QLatin1Char('\n'));
    }

private:
    static FocusEventLog *&current()
    {
        static FocusEventLog *log = nullptr;
        return log;
    }

    static void record(QAccessibleEvent *event)
    {
        if (event->type() != QAccessible::Focus || !current())
            return;
        QAccessibleInterface *accessible = event->accessibleInterface();
        if (!accessible)
            return;
        current()->m_events.append(
            {accessible->role(), accessible->text(QAccessible::Name), accessible->text(QAccessible::Description)});
    }

    QList<Event> m_events;
};

} // namespace tunora::test

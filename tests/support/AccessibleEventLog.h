#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace tunora::test {

// Every accessibility event Qt hands to the platform while the log lives, as the platform would
// read it at that moment: kind, role and name of the object it is about. (The offscreen platform
// sends none of them on; the log takes them where Qt hands them over.) One log at a time.
class AccessibleEventLog {
public:
    struct Event {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        QPointer<QObject> object;
    };

    AccessibleEventLog()
    {
        QAccessible::setActive(true);
        current() = this;
        m_previous = QAccessible::installUpdateHandler(&AccessibleEventLog::record);
    }
    ~AccessibleEventLog()
    {
        QAccessible::installUpdateHandler(m_previous);
        current() = nullptr;
    }
    AccessibleEventLog(const AccessibleEventLog &) = delete;
    AccessibleEventLog &operator=(const AccessibleEventLog &) = delete;

    const QList<Event> &events() const { return m_events; }

    // Whether an event of `type` was heard about an object with this role and name.
    bool heard(QAccessible::Event type, QAccessible::Role role, const QString &name) const
    {
        for (const Event &event : m_events) {
            if (event.type == type && event.role == role && event.name == name)
                return true;
        }
        return false;
    }

    QString describe() const
    {
        QStringList lines;
        for (const Event &event : m_events)
            lines.append(QStringLiteral("%1 %2 \"%3\"").arg(int(event.type), 0, 16).arg(int(event.role), 0, 16).arg(event.name));
        return lines.join(QStringLiteral("; "));
    }

private:
    static AccessibleEventLog *&current()
    {
        static AccessibleEventLog *log = nullptr;
        return log;
    }

    static void record(QAccessibleEvent *event)
    {
        AccessibleEventLog *log = current();
        QAccessibleInterface *accessible = event->accessibleInterface();
        if (!log || !accessible || !accessible->isValid())
            return;
        log->m_events.append({event->type(), accessible->role(), accessible->text(QAccessible::Name), event->object()});
    }

    QAccessible::UpdateHandler m_previous = nullptr;
    QList<Event> m_events;
};

// "role: name" of every object of the accessibility tree under `root`, in reading order: what a
// screen reader's review walks. Objects the screen hides are left out, as the platform does.
inline void collectAccessibleTree(QAccessibleInterface *root, QStringList &found, int depth = 0)
{
    if (!root || !root->isValid() || depth > 60 || root->state().invisible)
        return;
    found.append(QString::number(int(root->role()), 16) + QStringLiteral(": ") + root->text(QAccessible::Name));
    for (int i = 0; i < root->childCount(); ++i)
        collectAccessibleTree(root->child(i), found, depth + 1);
}

inline QStringList accessibleTree(QQuickWindow &window)
{
    QStringList found;
    collectAccessibleTree(QAccessible::queryAccessibleInterface(&window), found);
    return found;
}

} // namespace tunora::test

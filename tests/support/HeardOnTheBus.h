#pragma once

#include "AtspiBus.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

namespace tunora::test {

// What a screen reader hears of a window over the accessibility bus, between marks. A mark is a
// marker whose name changes on demand: its event, heard after the others, says the bus has brought
// everything the app sent before it. A new marker each time, so that a rename of an earlier one
// still on its way is not taken for it.
class HeardOnTheBus {
public:
    HeardOnTheBus(QQmlEngine *engine, QQuickWindow *window, const QString &address)
        : m_window(window), m_listener(address), m_markerComponent(engine)
    {
        m_markerComponent.setData("import QtQuick\nItem { width: 1; height: 1; property string said: \"marker\";"
                                  " Accessible.role: Accessible.StaticText; Accessible.name: said }",
                                  QUrl());
    }

    bool listen() { return m_listener.listen(); }
    const EventListener &listener() const { return m_listener; }

    // Renames a new marker until the bus brings a rename (the bridge learns of a new listener on
    // its own time); the index of the event after it, -1 if none came.
    qsizetype mark()
    {
        auto *marker = qobject_cast<QQuickItem *>(m_markerComponent.create());
        if (!marker)
            return -1;
        m_markers.emplace_back(marker);
        marker->setParentItem(m_window->contentItem());
        QAccessibleInterface *markerObject = QAccessible::queryAccessibleInterface(marker);
        if (!markerObject)
            return -1;
        const QString markerPath = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(markerObject));
        const qsizetype from = m_listener.events().size();
        qsizetype after = -1;
        const auto heard = [&] {
            for (qsizetype index = from; index < m_listener.events().size(); ++index) {
                const EventListener::Event &event = m_listener.events().at(index);
                if (event.kind == u"Object.PropertyChange" && event.path == markerPath) {
                    after = index + 1;
                    return true;
                }
            }
            return false;
        };
        int renames = 0;
        const bool renamed = QTest::qWaitFor([&] {
            marker->setProperty("said", QStringLiteral("marker %1").arg(++renames));
            return QTest::qWaitFor(heard, 1000);
        }, 30'000);
        return renamed ? after : -1;
    }

    // What took the focus between two marks, as the screen reader heard it: role, name and box.
    QStringList focusHeard(qsizetype from, qsizetype until) const
    {
        QStringList heard;
        for (qsizetype index = from; index < until; ++index) {
            const EventListener::Event &event = m_listener.events().at(index);
            if (event.kind != u"Focus.Focus")
                continue;
            QAccessibleInterface *object = QAccessible::accessibleInterface(event.path.section(u'/', -1).toUInt());
            heard.append(object && object->isValid() ? describe(object) : QStringLiteral("gone"));
        }
        return heard;
    }

    // "role "name" widthxheight", as focusHeard() gives it.
    static QString describe(QAccessibleInterface *object)
    {
        const QRect box = object->rect();
        return QStringLiteral("%1 \"%2\" %3x%4")
            .arg(int(object->role()))
            .arg(object->text(QAccessible::Name))
            .arg(box.width())
            .arg(box.height());
    }

private:
    QQuickWindow *m_window;
    EventListener m_listener;
    QQmlComponent m_markerComponent;
    std::vector<std::unique_ptr<QQuickItem>> m_markers;
};

} // namespace tunora::test

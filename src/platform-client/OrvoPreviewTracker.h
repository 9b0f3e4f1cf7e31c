#pragma once

#include "BoundTask.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace tunora {

// Placed in a view with its `viewName`: each time the view is shown (visible, in an exposed
// window) it records one appearance, and a task keyed by the name records another; a new name
// while shown restarts the task, which records once more.
class OrvoPreviewTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString viewName READ viewName WRITE setViewName NOTIFY viewNameChanged)

public:
    explicit OrvoPreviewTracker(QQuickItem *parent = nullptr);

    QString viewName() const { return m_viewName; }
    void setViewName(const QString &name);

Q_SIGNALS:
    void viewNameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void watchWindow(QQuickWindow *window);
    void updateShown();
    void startTask();

    QString m_viewName;
    bool m_shown = false;
    QPointer<QQuickWindow> m_window;
    BoundTask m_task;
};

} // namespace tunora

#include "OrvoPreviewTracker.h"

#include "OrvoPreviewSupport.h"

#include <QQuickWindow>

namespace tunora {

OrvoPreviewTracker::OrvoPreviewTracker(QQuickItem *parent) : QQuickItem(parent) {}

void OrvoPreviewTracker::setViewName(const QString &name)
{
    if (name == m_viewName)
        return;
    m_viewName = name;
    Q_EMIT viewNameChanged();
    if (m_shown)
        startTask();
}

void OrvoPreviewTracker::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watchWindow(data.window);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateShown();
}

void OrvoPreviewTracker::watchWindow(QQuickWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    connect(window, &QWindow::visibleChanged, this, &OrvoPreviewTracker::updateShown);
    // Qt signals no change of exposure; the first frame of an exposed window stands for it.
    connect(window, &QQuickWindow::frameSwapped, this, &OrvoPreviewTracker::updateShown);
}

void OrvoPreviewTracker::updateShown()
{
    const bool shown = isVisible() && m_window && m_window->isVisible() && m_window->isExposed();
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (!shown) {
        m_task.cancel();
        return;
    }
    OrvoPreviewSupport::recordViewAppearance(m_viewName);
    startTask();
}

void OrvoPreviewTracker::startTask()
{
    m_task.start([name = m_viewName](std::stop_token) -> QCoro::Task<> {
        OrvoPreviewSupport::recordViewAppearance(name);
        co_return;
    });
}

} // namespace tunora

#pragma once

#include <QQuickItem>
#include <QQuickWindow>

namespace tunora {

// An item without content that hands the window it stands in to the window manager: when it
// enters a window and once more on the event loop's next turn after it is made. Place one in
// every view tree whose window the manager must reach; handing the same window again is harmless.
class WindowAccessor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WindowAccessor(QQuickItem *parent = nullptr);

Q_SIGNALS:
    void windowFound(QQuickWindow *window);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void report(QQuickWindow *window);
};

} // namespace tunora

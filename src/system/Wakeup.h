#pragma once

#include <QObject>

namespace tunora {

// A public signal to co_await: QCoro cannot await Qt's private signals (QTimer::timeout)
// without binding a null reference.
class Wakeup final : public QObject {
    Q_OBJECT
public:
    void fire() { Q_EMIT fired(); }
    // Fires from the event loop, never inside the caller (which may be a destructor).
    void fireLater()
    {
        QMetaObject::invokeMethod(this, &Wakeup::fire, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void fired();
};

} // namespace tunora

#include "ButtonClick.h"

#include <QKeyEvent>
#include <QPointer>

namespace tunora {

void ButtonClick::click(QQuickItem *button)
{
    // Given to the button alone: the application's event filters would take the keys for the
    // user's typing (the focus reason follows the last input), and a key the button leaves would
    // go on to its parents.
    const QPointer<QObject> target = button;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    if (target)
        target->event(&press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    if (target)
        target->event(&release);
}

} // namespace tunora

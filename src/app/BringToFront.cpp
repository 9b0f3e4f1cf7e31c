#include "BringToFront.h"

#include <QWindow>

namespace tunora {

void bringToFront(QWindow &window)
{
    // setVisible rather than show(): show() may pick the platform's default state over the
    // window's own.
    if (!window.isVisible())
        window.setVisible(true);
    // Only the minimised flag goes: a window minimised while maximised or full screen keeps that.
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.raise();
    window.requestActivate();
}

} // namespace tunora

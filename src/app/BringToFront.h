#pragma once

class QWindow;

namespace tunora {

// Brings the window in front of the user, as it was: shown if hidden, back from the task bar if
// minimised, and raised with the keyboard focus. Its size, frame and flags stay, so a maximised
// window comes back maximised and the mini player stays the mini player.
void bringToFront(QWindow &window);

} // namespace tunora

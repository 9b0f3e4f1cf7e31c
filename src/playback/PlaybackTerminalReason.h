#pragma once

#include <QMetaType>

namespace tunora {

// Why a playback session ended; the play reports tell the web API.
enum class PlaybackTerminalReason {
    completed,    // the item or the playable window played out
    skipped,      // another entry of the queue was chosen, or previous went back
    next,         // the next buttons and the desktop's next command
    replaced,     // a new song or list replaced the queue
    stopped,      // the listening ended for good: the account that listened was deleted
    backgrounded, // a guest's song paused as the window went away
};

} // namespace tunora

Q_DECLARE_METATYPE(tunora::PlaybackTerminalReason)

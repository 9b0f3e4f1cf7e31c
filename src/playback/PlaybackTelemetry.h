#pragma once

#include "PlaybackQueueEntry.h"
#include "PlaybackTerminalReason.h"

#include <QUuid>

namespace tunora {

// Where the player reports its playback sessions. Main thread; every call returns at once and
// never fails: whatever it sends goes out on its own.
class PlaybackTelemetry {
public:
    virtual ~PlaybackTelemetry() = default;

    virtual void playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID) = 0;
    // Called as often as the player likes; positions and durations in seconds.
    virtual void playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                                    double duration) = 0;
    // Called once per session.
    virtual void playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                               double duration, PlaybackTerminalReason reason) = 0;
};

} // namespace tunora

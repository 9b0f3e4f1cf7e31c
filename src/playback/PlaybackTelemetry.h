#pragma once

#include "PlaybackTerminalReason.h"

#include <QUuid>

namespace tunora {

struct PlaybackQueueEntry;

// Where the player reports the sessions it plays. Every call returns at once: reporting happens
// in the background, and a failure never reaches the player. Main thread only.
class PlaybackTelemetry {
public:
    virtual ~PlaybackTelemetry() = default;

    virtual void playbackStarted(const PlaybackQueueEntry &entry, const QUuid &sessionID) = 0;
    // May be called many times a second; the telemetry decides when a checkpoint is due.
    virtual void playbackCheckpoint(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                                    double duration) = 0;
    // Once per session.
    virtual void playbackEnded(const PlaybackQueueEntry &entry, const QUuid &sessionID, double position,
                               double duration, PlaybackTerminalReason reason) = 0;
};

} // namespace tunora

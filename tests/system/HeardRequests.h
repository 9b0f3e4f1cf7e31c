#pragma once

#include "NowPlayingCenter.h"

#include <QObject>
#include <QStringList>

namespace tunora::test {

// Notes in `heard` each plain request the center passes on to the player: "play", "pause",
// "toggle", "next" and "previous", for as long as `context` lives.
inline void noteRequests(NowPlayingCenter &center, QObject *context, QStringList &heard)
{
    QObject::connect(&center, &NowPlayingCenter::playRequested, context, [&heard] { heard << QStringLiteral("play"); });
    QObject::connect(&center, &NowPlayingCenter::pauseRequested, context, [&heard] { heard << QStringLiteral("pause"); });
    QObject::connect(&center, &NowPlayingCenter::togglePlayPauseRequested, context,
                     [&heard] { heard << QStringLiteral("toggle"); });
    QObject::connect(&center, &NowPlayingCenter::nextRequested, context, [&heard] { heard << QStringLiteral("next"); });
    QObject::connect(&center, &NowPlayingCenter::previousRequested, context,
                     [&heard] { heard << QStringLiteral("previous"); });
}

} // namespace tunora::test

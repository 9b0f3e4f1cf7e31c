#pragma once

#include "RecommendationSource.h"
#include "Song.h"

#include <QList>
#include <QString>

namespace tunora {

// One answer to a mix request: songs that extend a running Auto Mix.
struct RecommendedMix {
    // Sent back with the next request of the same mix.
    QString mixID;
    QString recommendationID;
    RecommendationSource source = RecommendationSource::gemini;
    // The service started the mix's cycle over: songs offered before may come again.
    bool cycleReset = false;
    QList<Song> songs;
};

} // namespace tunora

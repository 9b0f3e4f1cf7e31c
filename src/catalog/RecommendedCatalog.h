#pragma once

#include "RecommendationSource.h"
#include "Song.h"

#include <QList>
#include <QString>

namespace tunora {

// One answer of the recommendations service. Equality only: the store compares before notifying.
struct RecommendedCatalog {
    QString recommendationID;
    RecommendationSource source = RecommendationSource::gemini;
    QList<Song> songs;

    // Song by song: QList's own == takes shared data as equal, which a NaN duration must not be.
    friend bool operator==(const RecommendedCatalog &a, const RecommendedCatalog &b);
};

} // namespace tunora

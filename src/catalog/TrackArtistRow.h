#pragma once

#include "StrictJsonReader.h"

namespace tunora {

// One credit of the track artists table: a song the artist appears on.
struct TrackArtistRow {
    QString trackId;

    static TrackArtistRow fromJson(const StrictJsonReader &json)
    {
        return TrackArtistRow{json.required<QString>("trackId")};
    }
};

} // namespace tunora

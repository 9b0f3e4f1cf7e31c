#pragma once

#include "Station.h"
#include "StationSong.h"

#include <QList>

namespace tunora {

// A station with its songs, as the station page shows it.
struct StationDetail {
    Station station;
    QList<StationSong> songs;

    friend bool operator==(const StationDetail &, const StationDetail &) = default;
};

} // namespace tunora

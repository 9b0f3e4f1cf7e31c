#pragma once

#include "Station.h"
#include "StationSong.h"

#include <QList>

namespace tunora {

// A station with its songs in the order the web API listed them (never re-sorted by position).
struct StationDetail {
    Station station;
    QList<StationSong> songs;

    friend bool operator==(const StationDetail &, const StationDetail &) = default;
};

} // namespace tunora

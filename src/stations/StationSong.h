#pragma once

#include <QString>

namespace tunora {

// One song of a station, in its place there.
struct StationSong {
    QString id;
    QString title;
    QString slug;

    const QString &identity() const { return id; }

    friend bool operator==(const StationSong &, const StationSong &) = default;
};

} // namespace tunora

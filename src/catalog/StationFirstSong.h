#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// The preview of a station's first song that the station lists carry.
struct StationFirstSong {
    QString id;
    QString title;
    std::optional<QUrl> coverURL;
    std::optional<QString> artistName;

    static StationFirstSong fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const StationFirstSong &, const StationFirstSong &) = default;
};

size_t qHash(const StationFirstSong &song, size_t seed = 0);

} // namespace tunora

#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;
struct Song;

// One song of a station. `position` is the server's numbering; lists keep the server's order.
struct StationSong {
    QString id;
    QString title;
    QString slug;
    std::optional<QUrl> coverURL;
    std::optional<QString> audioURL; // text, handed to the player as it came
    std::optional<qint64> duration;  // in whatever unit the server sends; never shown
    QString artistId;
    QString artistName;
    std::optional<QString> artistSlug;
    std::optional<QString> album;
    std::optional<QString> primaryGenre;
    qint64 position = 0;

    const QString &identity() const { return id; }

    // The catalogue song the player queues and the cover view shows. Defined with the stations
    // repository, which owns the conversion; callers link it.
    Song asSong() const;

    static StationSong fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const StationSong &, const StationSong &) = default;
};

size_t qHash(const StationSong &song, size_t seed = 0);

} // namespace tunora

Q_DECLARE_METATYPE(tunora::StationSong)

#pragma once

#include "ArtistSummary.h"
#include "Song.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tunora {

class StrictJsonReader;

// One row of the data API's songs table, as the song select list returns it (snake_case keys).
struct RemoteSongRow {
    struct IDRow {
        QString id;
        static IDRow fromJson(const StrictJsonReader &json);
    };
    // The embedded lyrics rows: one object or a list of them, as the embedding gives it.
    using RelatedLyrics = std::variant<IDRow, QList<IDRow>>;

    QString id;
    QString slug;
    QString title;
    std::optional<QString> artistId;
    std::optional<QString> album;
    std::optional<QString> primaryGenre;
    std::optional<QString> secondaryGenre;
    std::optional<QString> releaseDate;
    std::optional<double> duration;
    std::optional<double> previewStartSeconds;
    std::optional<double> previewDurationSeconds;
    std::optional<QString> coverUrl;
    std::optional<QString> audioUrl;
    std::optional<qint64> playCount;
    std::optional<qint64> viewCount;
    std::optional<ArtistSummary> artist;
    std::optional<RelatedLyrics> lyrics;
    std::optional<QString> lyricsVideoUrl;

    static RemoteSongRow fromJson(const StrictJsonReader &json);
    Song toSong() const &;
    Song toSong() &&;
};

} // namespace tunora

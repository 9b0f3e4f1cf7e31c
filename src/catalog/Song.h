#pragma once

#include "ArtistSummary.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tunora {

// One catalogue song, as every page, the queue, the history and the downloads pass it around.
// Compared by value over all fields (two songs with the same id but another play count differ);
// `identity()` is what lists key it by.
struct Song {
    QString id;
    QString slug;
    QString title;
    std::optional<QString> artistID;
    std::optional<ArtistSummary> artist;
    std::optional<QString> album;
    std::optional<QString> primaryGenre;
    std::optional<QString> secondaryGenre;
    std::optional<QString> releaseDate; // as the catalogue gives it, never parsed
    std::optional<double> durationSeconds;
    std::optional<double> previewStartSeconds;
    std::optional<double> previewDurationSeconds;
    std::optional<QUrl> coverURL;
    qint64 playCount = 0;
    qint64 viewCount = 0;
    std::optional<QString> audioUrl;
    std::optional<QString> lyricsVideoUrl;
    bool hasLyrics = false;

    const QString &identity() const { return id; }

    // "m:ss" with no hour field (3,600 s is "60:00"); an absent or negative duration is "0:00".
    QString formattedDuration() const;
    // Primary then secondary genre, leaving out absent, empty and exactly "Other".
    QStringList genres() const;
    // The artist's name as every view shows it: "Unknown Artist" for a song without one.
    QString artistDisplayName() const;

    static Song fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const Song &, const Song &) = default;
};

size_t qHash(const Song &song, size_t seed = 0);

} // namespace tunora

/*
 * Plain value types that CatalogueDatabase fills from its queries and returns in lists, as copies
 * that do not follow later changes in the database.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tunora::devserver {

// The catalogue as the workers read it: published songs with their artist, and artists.
struct SongRecord {
    QString id;
    QString slug;
    QString title;
    QString artistId;
    QString artistName;
    QString artistSlug;
    // The optional fields are nullopt where the column is NULL, so a missing value stays apart
    // from an empty or zero one.
    std::optional<QString> album;
    std::optional<QString> primaryGenre;
    std::optional<QString> secondaryGenre;
    std::optional<QString> releaseDate;
    std::optional<double> duration;
    std::optional<double> previewStartSeconds;
    std::optional<double> previewDurationSeconds;
    std::optional<QString> audioUrl;
    std::optional<QString> coverUrl;
    std::optional<QString> lyricsVideoUrl;
    qint64 playCount = 0;
    qint64 viewCount = 0;
    // Empty when the song has no lyrics row.
    QString lyricsText;
};

struct ArtistRecord {
    QString id;
    QString slug;
    QString name;
    std::optional<QString> bio;
    std::optional<QString> avatarUrl;
    QStringList genres;
    QStringList languages;
};

} // namespace tunora::devserver

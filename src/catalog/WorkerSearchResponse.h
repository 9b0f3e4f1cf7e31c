/*
 * Plain records for the search worker's answer, with one nested type for each kind of entry. Data
 * flows one way: fromJson() fills a record, and toSong() or toArtist() consumes it to build the
 * catalogue type. An optional field keeps a key the worker left out apart from an empty value
 * until that conversion.
 */
#pragma once

#include "Artist.h"
#include "SearchSuggestion.h"
#include "Song.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tunora {

// Naming the class is enough here, as the header only takes references to it.
class StrictJsonReader;

// The search worker's answer. Its keys are camelCase; snake_case forms are read as well.
struct WorkerSearchResponse {
    struct TopResult {
        QString entityType;
        QString id;
        static TopResult fromJson(const StrictJsonReader &json);
    };
    struct SongArtist {
        // May be missing; toSong() then keys the artist by its slug.
        std::optional<QString> id;
        QString name;
        QString slug;
        static SongArtist fromJson(const StrictJsonReader &json);
    };
    struct SongResult {
        QString id;
        QString slug;
        QString title;
        std::optional<QString> coverUrl;
        std::optional<QString> videoUrl;
        std::optional<QString> audioUrl;
        std::optional<QString> primaryGenre;
        std::optional<QString> secondaryGenre;
        // Empty when the worker gave no count; toSong() makes that 0.
        std::optional<qint64> playCount;
        std::optional<qint64> viewCount;
        std::optional<SongArtist> artist;
        static SongResult fromJson(const StrictJsonReader &json);
        Song toSong() &&;
    };
    struct ArtistResult {
        QString id;
        QString slug;
        QString name;
        std::optional<QString> bio;
        std::optional<QString> imageUrl;
        std::optional<QStringList> genres;
        std::optional<QStringList> languages;
        static ArtistResult fromJson(const StrictJsonReader &json);
        Artist toArtist() &&;
    };

    QList<TopResult> topResults;
    QList<SongResult> songs;
    QList<ArtistResult> artists;
    std::optional<SearchSuggestion> correction;
    QList<SearchSuggestion> suggestions; // absent or null reads as empty

    static WorkerSearchResponse fromJson(const StrictJsonReader &json);
};

} // namespace tunora

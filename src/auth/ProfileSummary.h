#pragma once

#include "ArtistSummary.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// The signed-in user's library summary as the web API sends it: dates and addresses stay the
// server's text. Read strictly except for liked and saved entries, which keep their place in the
// list even when their song cannot be read.
struct ProfileSummary {
    struct ProfileInfo {
        QString id;
        std::optional<QString> clerkUserId;
        std::optional<QString> name;
        QString email;
        std::optional<QString> avatarUrl;

        static ProfileInfo fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const ProfileInfo &, const ProfileInfo &) = default;
    };

    struct LibraryCounts {
        qint64 likes = 0;
        qint64 saves = 0;
        qint64 playlists = 0;

        static LibraryCounts fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const LibraryCounts &, const LibraryCounts &) = default;
    };

    struct LibrarySong {
        QString id;
        QString title;
        QString slug;
        std::optional<QString> coverUrl;
        // An object, or the first of a list of them; anything else leaves it absent.
        std::optional<ArtistSummary> artist;

        QString identity() const { return id; }

        static LibrarySong fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const LibrarySong &, const LibrarySong &) = default;
    };

    struct LibrarySongEntry {
        QString createdAt;
        std::optional<LibrarySong> song;

        QString identity() const { return song ? song->id : createdAt; }

        static LibrarySongEntry fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const LibrarySongEntry &, const LibrarySongEntry &) = default;
    };

    struct PlaylistItem {
        qint64 position = 0;
        QString createdAt;
        std::optional<LibrarySong> song;

        QString identity() const;

        static PlaylistItem fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const PlaylistItem &, const PlaylistItem &) = default;
    };

    struct PlaylistSummary {
        QString id;
        QString name;
        std::optional<QString> description;
        bool isPublic = false;
        QString createdAt;
        QString updatedAt;
        // Absent and empty differ: a server that did not send the items against one that has none.
        std::optional<QList<PlaylistItem>> items;

        QString identity() const { return id; }

        static PlaylistSummary fromJson(const StrictJsonReader &json);
        void writeJson(StrictJsonWriter &json) const;
        friend bool operator==(const PlaylistSummary &, const PlaylistSummary &) = default;
    };

    ProfileInfo profile;
    LibraryCounts counts;
    QList<LibrarySongEntry> likedSongs;
    QList<LibrarySongEntry> savedSongs;
    QList<PlaylistSummary> playlists;

    static ProfileSummary fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
    friend bool operator==(const ProfileSummary &, const ProfileSummary &) = default;
};

} // namespace tunora

Q_DECLARE_METATYPE(tunora::ProfileSummary)

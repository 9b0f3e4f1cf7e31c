#pragma once

#include "Artist.h"

namespace tunora {

class StrictJsonReader;

// One row of the data API's artists table, as the artist select list returns it.
struct ArtistRow {
    QString id;
    QString name;
    QString slug;
    std::optional<QString> bio;
    std::optional<QString> avatarUrl;
    std::optional<QStringList> genres;
    std::optional<QStringList> languages;
    // Never fails the row: a list of {label, url}, or a map of label to address, else empty.
    QList<SocialLink> socialLinks;

    static ArtistRow fromJson(const StrictJsonReader &json);
    Artist toArtist() &&;
};

} // namespace tunora

/*
 * Reads an artist from JSON, writes it back and hashes it. All three work on the same eight
 * fields, and the reader and writer use the same keys, so a new field has to be added to each.
 */
#include "Artist.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

Artist Artist::fromJson(const StrictJsonReader &json)
{
    // Designated initialisers must follow the order in which the struct declares its members. Only
    // `bio` and `avatarURL` are read as optional.
    return Artist{
        .id = json.required<QString>("id"),
        .name = json.required<QString>("name"),
        .slug = json.required<QString>("slug"),
        .bio = json.optional<QString>("bio"),
        .avatarURL = json.optional<QUrl>("avatarURL"),
        .genres = json.required<QStringList>("genres"),
        .languages = json.required<QStringList>("languages"),
        .socialLinks = json.required<QList<SocialLink>>("socialLinks"),
    };
}

void Artist::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("name", name);
    json.field("slug", slug);
    json.field("bio", bio);
    json.field("avatarURL", avatarURL);
    json.field("genres", genres);
    json.field("languages", languages);
    json.field("socialLinks", socialLinks);
}

size_t qHash(const Artist &artist, size_t seed)
{
    // Covers the same fields as the defaulted operator==, so equal artists get equal hashes for
    // the same seed.
    return hashFields(seed, artist.id, artist.name, artist.slug, artist.bio, artist.avatarURL, artist.genres,
                      artist.languages, artist.socialLinks);
}

} // namespace tunora

#include "ArtistSummary.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

ArtistSummary ArtistSummary::fromJson(const StrictJsonReader &json)
{
    return ArtistSummary{
        .id = json.optional<QString>("id"),
        .name = json.required<QString>("name"),
        .slug = json.optional<QString>("slug"),
    };
}

void ArtistSummary::writeJson(StrictJsonWriter &json) const
{
    json.field("id", id);
    json.field("name", name);
    json.field("slug", slug);
}

size_t qHash(const ArtistSummary &artist, size_t seed)
{
    return hashFields(seed, artist.id, artist.name, artist.slug);
}

} // namespace tunora

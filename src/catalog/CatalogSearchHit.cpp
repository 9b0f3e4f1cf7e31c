#include "CatalogSearchHit.h"

#include "RecordHash.h"

namespace tunora {

QString CatalogSearchHit::identity() const
{
    if (const Song *hit = song())
        return QStringLiteral("song-") + hit->id;
    return QStringLiteral("artist-") + artist()->id;
}

size_t qHash(const CatalogSearchHit &hit, size_t seed)
{
    if (const Song *song = hit.song())
        return hashFields(seed, size_t(0), *song);
    return hashFields(seed, size_t(1), *hit.artist());
}

} // namespace tunora

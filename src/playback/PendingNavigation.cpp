/*
 * Hashes the kind, as 0 or 1, with the slug, matching what equality compares.
 */
#include "PendingNavigation.h"

#include "RecordHash.h"

namespace tunora {

size_t qHash(const PendingNavigation &navigation, size_t seed)
{
    return hashFields(seed, qint64(navigation.kind == PendingNavigation::Kind::Song ? 0 : 1), navigation.slug);
}

} // namespace tunora

#include "SongDetail.h"

#include "RecordHash.h"

namespace tunora {

size_t qHash(const SongDetail &detail, size_t seed)
{
    return hashFields(seed, detail.song, detail.lyrics);
}

} // namespace tunora

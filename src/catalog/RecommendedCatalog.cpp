#include "RecommendedCatalog.h"

#include <algorithm>

namespace tunora {

bool operator==(const RecommendedCatalog &a, const RecommendedCatalog &b)
{
    return a.recommendationID == b.recommendationID && a.source == b.source && std::ranges::equal(a.songs, b.songs);
}

} // namespace tunora

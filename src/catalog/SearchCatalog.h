#pragma once

#include "Artist.h"
#include "CatalogSearchHit.h"
#include "SearchSuggestion.h"
#include "Song.h"

#include <QList>

#include <optional>

namespace tunora {

// One answer of the catalogue search, as the search pages hold and show it.
struct SearchCatalog {
    QList<CatalogSearchHit> topResults; // songs and artists mixed, best first
    QList<Song> songs;
    QList<Artist> artists;
    std::optional<SearchSuggestion> correction; // a query to offer in place of the one typed
    QList<SearchSuggestion> suggestions;
};

} // namespace tunora

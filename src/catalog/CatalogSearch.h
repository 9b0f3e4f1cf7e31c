#pragma once

#include "DataApi.h"
#include "SearchCatalog.h"

namespace tunora {

// The catalogue search: through the search worker when one is configured (never bypassed), else
// through the data API's tables and its search procedure.
class CatalogSearch {
public:
    static constexpr std::chrono::seconds workerTimeout{15};

    static QCoro::Task<SearchCatalog> search(DataApi api, QString query, std::stop_token stop);

    // Songs whose genre equals the query (ignoring letter case in the user's locale) come first;
    // each group keeps its order.
    static QList<Song> genreMatchesFirst(QList<Song> songs, const QString &query);
};

} // namespace tunora

#pragma once

#include "CatalogRepository.h"
#include "DataApi.h"

namespace tunora {

// The catalogue over the data API, with the search worker when one is configured. It keeps no
// state beyond its configuration and transport: every call goes to the network, and a call still
// running when the repository goes keeps its own copy of both.
class SupabaseCatalogRepository final : public CatalogRepository {
public:
    SupabaseCatalogRepository(AppConfiguration configuration, std::shared_ptr<HTTPClient> client);

    QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) override;
    QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) override;
    QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) override;
    QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) override;

private:
    DataApi m_api;
};

} // namespace tunora

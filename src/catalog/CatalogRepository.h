#pragma once

#include "Artist.h"
#include "HomeCatalog.h"
#include "SearchCatalog.h"
#include "Song.h"
#include "SongDetail.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <stop_token>

namespace tunora {

// The only reader of catalogue data. Operations fail with CatalogError, with the transport's
// TransportError, or with Cancelled once `stop` is requested.
class CatalogRepository {
public:
    virtual ~CatalogRepository() = default;

    virtual QCoro::Task<HomeCatalog> fetchHomeCatalog(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<SearchCatalog> search(QString query, std::stop_token stop = {}) = 0;
    // CatalogError::notFound() when no published song has the slug.
    virtual QCoro::Task<SongDetail> songDetail(QString slug, std::stop_token stop = {}) = 0;
    // CatalogError::notFound() when no artist has the slug.
    virtual QCoro::Task<Artist> artist(QString slug, std::stop_token stop = {}) = 0;
    // The artist's own songs, newest first, then the songs credited to the artist; each song once.
    virtual QCoro::Task<QList<Song>> songs(Artist artist, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<Song>> fetchAllSongs(std::stop_token stop = {}) = 0;
};

} // namespace tunora

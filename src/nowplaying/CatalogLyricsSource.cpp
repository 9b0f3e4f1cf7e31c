#include "CatalogLyricsSource.h"

#include "CatalogError.h"
#include "CatalogRepository.h"

namespace tunora {

CatalogLyricsSource::CatalogLyricsSource(std::shared_ptr<CatalogRepository> repository, QObject *parent)
    : SongLyricsSource(parent), m_repository(std::move(repository))
{
}

QCoro::Task<std::optional<Lyrics>> CatalogLyricsSource::lyrics(QString slug, std::stop_token stop)
{
    if (!m_repository)
        throw CatalogError::invalidConfiguration();
    // The repository is held for the whole request: the app may replace it meanwhile.
    const std::shared_ptr<CatalogRepository> repository = m_repository;
    const SongDetail detail = co_await repository->songDetail(std::move(slug), std::move(stop));
    co_return detail.lyrics;
}

} // namespace tunora

/*
 * Runs one catalogue search and sorts its end into an answer, a failure carried as a value, or
 * nothing after a cancellation.
 */
#include "SearchOutcome.h"

#include "CatalogRepository.h"
#include "MusicLibrary.h"
#include "Settled.h"

namespace tunora {

QCoro::Task<std::optional<SearchOutcome>> SearchOutcome::of(std::shared_ptr<CatalogRepository> repository,
                                                            QString text, std::stop_token stop)
{
    auto searching = repository->search(text, stop);
    auto [answer, failure] = co_await settled(searching);
    if (failure && MusicLibrary::isCancellation(failure))
        co_return std::nullopt;
    // Without an answer an empty catalogue stands beside the failure.
    co_return SearchOutcome{std::move(answer).value_or(SearchCatalog{}), failure};
}

} // namespace tunora

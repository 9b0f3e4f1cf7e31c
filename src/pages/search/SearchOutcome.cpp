#include "SearchOutcome.h"

#include "CatalogRepository.h"
#include "MusicLibrary.h"

namespace tunora {

QCoro::Task<std::optional<SearchOutcome>> SearchOutcome::of(std::shared_ptr<CatalogRepository> repository,
                                                            QString text, std::stop_token stop)
{
    SearchOutcome outcome;
    try {
        outcome.answer = co_await repository->search(text, stop);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    if (outcome.failure && MusicLibrary::isCancellation(outcome.failure))
        co_return std::nullopt;
    co_return outcome;
}

} // namespace tunora

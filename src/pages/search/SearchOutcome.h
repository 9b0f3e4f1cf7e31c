#pragma once

#include "SearchCatalog.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

class CatalogRepository;

// What one search of the catalogue came to: its answer, or the failure that ended it.
struct SearchOutcome {
    SearchCatalog answer;
    std::exception_ptr failure;

    // The search of `text` in `repository`; nothing when it was cancelled, which is never shown.
    static QCoro::Task<std::optional<SearchOutcome>> of(std::shared_ptr<CatalogRepository> repository, QString text,
                                                        std::stop_token stop);
};

} // namespace tunora

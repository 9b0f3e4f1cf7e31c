#pragma once

#include "RecommendedCatalog.h"

#include <QCoroTask>

#include <stop_token>

namespace tunora {

// The signed-in user's recommendations. Fails with RecommendationsError, the session's own error,
// the transport's TransportError, or Cancelled.
class RecommendationsRepository {
public:
    virtual ~RecommendationsRepository() = default;

    virtual QCoro::Task<RecommendedCatalog> recommendations(qint64 count, std::stop_token stop = {}) = 0;
};

} // namespace tunora

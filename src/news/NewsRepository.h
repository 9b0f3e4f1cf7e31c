#pragma once

#include "NewsArticle.h"

#include <QCoroTask>
#include <QList>

#include <stop_token>

namespace tunora {

// The news articles and their conversation. Fails with CatalogError, the transport's
// TransportError, or Cancelled.
class NewsRepository {
public:
    virtual ~NewsRepository() = default;

    // Up to `limit` published articles, newest first.
    virtual QCoro::Task<QList<NewsArticle>> fetchArticles(qint64 limit, std::stop_token stop = {}) = 0;
};

} // namespace tunora

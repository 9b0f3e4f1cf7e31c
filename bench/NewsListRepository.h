/*
 * Gives the calls about a single article fixed answers that touch no network, and leaves
 * fetchArticles to the subclass, which then has only its list to write.
 */
#pragma once

#include "CatalogError.h"
#include "NewsRepository.h"

namespace tunora::bench {

// A news repository for page benchmarks that only list articles: every article has no
// conversation, and writes are refused.
class NewsListRepository : public NewsRepository {
public:
    QCoro::Task<NewsArticle> fetchArticle(QString, std::stop_token = {}) override
    {
        // The co_return after the throw is never reached, but it makes this a coroutine: the error
        // is kept in the task and thrown where it is awaited. Without it the call itself would
        // throw. The refused writes below rely on the same thing.
        throw CatalogError::notFound();
        co_return NewsArticle{};
    }
    QCoro::Task<QList<NewsComment>> fetchComments(QString, std::stop_token = {}) override
    {
        co_return QList<NewsComment>{};
    }
    QCoro::Task<NewsComment> postComment(QString, QString, std::stop_token = {}) override
    {
        throw CatalogError::invalidConfiguration();
        co_return NewsComment{};
    }
    QCoro::Task<> deleteComment(QString, QString, std::stop_token = {}) override
    {
        throw CatalogError::invalidConfiguration();
        co_return;
    }
    QCoro::Task<NewsLikeStatus> fetchLikeStatus(QString, std::stop_token = {}) override
    {
        // A default-made status, not an error.
        co_return NewsLikeStatus{};
    }
    QCoro::Task<NewsLikeStatus> toggleLike(QString, std::stop_token = {}) override
    {
        throw CatalogError::invalidConfiguration();
        co_return NewsLikeStatus{};
    }
    QCoro::Task<QList<CommentReactionSummary>> toggleReaction(QString, QString, QString, std::stop_token = {}) override
    {
        throw CatalogError::invalidConfiguration();
        co_return QList<CommentReactionSummary>{};
    }
};

} // namespace tunora::bench

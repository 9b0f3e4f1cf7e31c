#pragma once

#include "NewsArticle.h"

#include <QCoroTask>
#include <QList>

#include <stop_token>

namespace tunora {

// Whether the signed-in user likes an article, and its number of likes.
struct NewsLikeStatus {
    bool liked = false;
    qint64 likesCount = 0;

    friend bool operator==(const NewsLikeStatus &, const NewsLikeStatus &) = default;
};

// The news articles and their conversation. Fails with CatalogError, the transport's
// TransportError, Cancelled, or the JSON reader's JsonReadError for an unreadable web answer.
class NewsRepository {
public:
    virtual ~NewsRepository() = default;

    // Up to `limit` published articles, newest first.
    virtual QCoro::Task<QList<NewsArticle>> fetchArticles(qint64 limit, std::stop_token stop = {}) = 0;
    // The article with this slug, else the one with this id; CatalogError::notFound() otherwise.
    virtual QCoro::Task<NewsArticle> fetchArticle(QString slug, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<NewsComment>> fetchComments(QString articleId, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<NewsComment> postComment(QString articleId, QString content, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> deleteComment(QString articleId, QString commentId, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<NewsLikeStatus> fetchLikeStatus(QString articleId, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<NewsLikeStatus> toggleLike(QString articleId, std::stop_token stop = {}) = 0;
    // The comment's reactions after the toggle, in the server's order.
    virtual QCoro::Task<QList<CommentReactionSummary>> toggleReaction(QString articleId, QString commentId,
                                                                      QString emoji, std::stop_token stop = {}) = 0;
};

} // namespace tunora

#pragma once

#include "AppConfiguration.h"
#include "HTTPClient.h"
#include "NewsRepository.h"
#include "PostgrestQuery.h"

#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>

namespace tunora {

class AuthSession;
class Clock;

// Articles from the data API's news table; comments, likes and reactions from the web API's
// "/api/news/<article id>" routes, as the signed-in user when a session token can be had.
// Keeps no cache and never retries.
class SupabaseNewsRepository final : public NewsRepository {
public:
    static constexpr std::chrono::seconds webTimeout{15};
    // Real articles are a few kilobytes. At 4 MiB even a body made only of markup markers (links,
    // code spans) is converted for the reader within about 75 MB and a second; at 8 MiB two such
    // shapes took twice that.
    static constexpr qint64 maxArticleBytes = 4 * 1024 * 1024;
    static constexpr qint64 maxWebAnswerBytes = 2 * 1024 * 1024;
    static const QString articleSelect;

    SupabaseNewsRepository(AppConfiguration configuration, std::shared_ptr<AuthSession> auth,
                           std::shared_ptr<HTTPClient> client = nullptr);

    // The clock a web request's time is kept on (tests set their own); it must outlive the
    // repository. A web request's time covers the wait for its session token too.
    void setClock(Clock *clock) { m_clock = clock; }

    QCoro::Task<QList<NewsArticle>> fetchArticles(qint64 limit, std::stop_token stop = {}) override;
    QCoro::Task<NewsArticle> fetchArticle(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<QList<NewsComment>> fetchComments(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<NewsComment> postComment(QString articleId, QString content, std::stop_token stop = {}) override;
    QCoro::Task<> deleteComment(QString articleId, QString commentId, std::stop_token stop = {}) override;
    QCoro::Task<NewsLikeStatus> fetchLikeStatus(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<NewsLikeStatus> toggleLike(QString articleId, std::stop_token stop = {}) override;
    QCoro::Task<QList<CommentReactionSummary>> toggleReaction(QString articleId, QString commentId, QString emoji,
                                                              std::stop_token stop = {}) override;

    // The web API's address of an article route: each id one percent-encoded path segment, so an
    // id holding "/", "?" or "#" cannot reach another route. None without a web API address, or
    // for an id that is empty, "." or "..".
    static std::optional<QUrl> webAddress(const std::optional<QUrl> &base, QStringView articleId,
                                          std::optional<QStringView> commentId, QStringView tail);

private:
    QCoro::Task<QList<NewsArticle>> readRows(QueryItems items, std::stop_token stop);
    QCoro::Task<HttpResult> sendWeb(HttpRequest request, std::stop_token stop);

    AppConfiguration m_configuration;
    std::shared_ptr<HTTPClient> m_client;
    // The web API's requests, with the session's token when one can be had.
    std::shared_ptr<HTTPClient> m_web;
    Clock *m_clock = nullptr;
};

} // namespace tunora

/*
 * Reads news articles from the data API's table and talks to the web API for their comments, likes
 * and reactions. The two sides share little: article reads go through `readRows` and the plain
 * client, while web calls build a route with `webAddress`, fill a request with `webRequest` and
 * send it through `sendWeb`. Answers are parsed into wire structs whose optional fields mirror
 * what the server may leave out, then turned into the app's types, which is where defaults are
 * filled in. Both paths turn an oversized answer into a catalog error. Web statuses are checked by
 * the calling methods, before the body is parsed.
 */
#include "SupabaseNewsRepository.h"

#include "AuthSession.h"
#include "BoundTask.h"
#include "CatalogError.h"
#include "Clock.h"
#include "DataApi.h"
#include "JsonReadError.h"
#include "SessionHTTPClient.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "TextFieldBody.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "UrlPath.h"
#include "UserFacingError.h"

#include <QDateTime>

namespace tunora {

using namespace Qt::StringLiterals;

// The columns `NewsArticleRow` reads, in the same order. Its `id`, `title` and `slug` are
// required, so they must stay in this list; a column added here reaches the app only once the row
// struct and `makeArticle` carry it too. The adjacent literals join into one string, so the comma
// closing the first line is needed.
const QString SupabaseNewsRepository::articleSelect =
    u"id,title,slug,excerpt,content,category,badge_label,badge_url,image_url,author_name,views_count,"
    u"comments_count,likes_count,published,published_at"_s;

namespace {

// An address the server gave, or none when the text is no absolute URL.
std::optional<QUrl> parsedAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    // A text such as "/img/a.png" can parse as a valid URL but has no scheme, so it is dropped
    // here rather than resolved against some base.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// The wire records, read with snake_case keys.
struct NewsArticleRow {
    QString id;
    QString title;
    QString slug;
    std::optional<QString> excerpt;
    std::optional<QString> content;
    std::optional<QString> category;
    std::optional<QString> badgeLabel;
    std::optional<QString> badgeUrl;
    std::optional<QString> imageUrl;
    std::optional<QString> authorName;
    std::optional<qint64> viewsCount;
    std::optional<qint64> commentsCount;
    std::optional<qint64> likesCount;
    // Optional fields keep "not sent" apart from a real false or 0; the choice of a default is
    // left to `makeArticle`.
    std::optional<bool> published;
    std::optional<QString> publishedAt;

    static NewsArticleRow fromJson(const StrictJsonReader &json)
    {
        return NewsArticleRow{
            .id = json.required<QString>("id"),
            .title = json.required<QString>("title"),
            .slug = json.required<QString>("slug"),
            .excerpt = json.optional<QString>("excerpt"),
            .content = json.optional<QString>("content"),
            .category = json.optional<QString>("category"),
            .badgeLabel = json.optional<QString>("badgeLabel"),
            .badgeUrl = json.optional<QString>("badgeUrl"),
            .imageUrl = json.optional<QString>("imageUrl"),
            .authorName = json.optional<QString>("authorName"),
            .viewsCount = json.optional<qint64>("viewsCount"),
            .commentsCount = json.optional<qint64>("commentsCount"),
            .likesCount = json.optional<qint64>("likesCount"),
            .published = json.optional<bool>("published"),
            .publishedAt = json.optional<QString>("publishedAt"),
        };
    }
};

struct CommentReactionSummaryPayload {
    QString emoji;
    std::optional<qint64> count;
    std::optional<bool> userReacted;

    static CommentReactionSummaryPayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<QString>("emoji"), json.optional<qint64>("count"), json.optional<bool>("userReacted")};
    }
    // A reaction listed without a count stands for at least one person, hence 1 and not 0. An
    // entry holding only an emoji becomes count 1, not reacted by the user, while a count of 0
    // that was sent stays 0.
    CommentReactionSummary summary() const { return {emoji, count.value_or(1), userReacted.value_or(false)}; }
};

struct NewsCommentUserPayload {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    std::optional<QString> role;

    static NewsCommentUserPayload fromJson(const StrictJsonReader &json)
    {
        return {json.optional<QString>("id"), json.optional<QString>("name"), json.optional<QString>("avatarUrl"),
                json.optional<QString>("role")};
    }
};

// Used both for the entries of a comment list and for the single comment a post answers with. The
// author may arrive as `userId`, inside `user`, in both or in neither; `makeComment` settles which
// one counts.
struct NewsCommentItemPayload {
    QString id;
    std::optional<QString> articleId;
    std::optional<QString> userId;
    QString content;
    QString createdAt;
    std::optional<QString> updatedAt;
    std::optional<bool> canDelete;
    std::optional<NewsCommentUserPayload> user;
    std::optional<QList<CommentReactionSummaryPayload>> reactions;

    static NewsCommentItemPayload fromJson(const StrictJsonReader &json)
    {
        return NewsCommentItemPayload{
            .id = json.required<QString>("id"),
            .articleId = json.optional<QString>("articleId"),
            .userId = json.optional<QString>("userId"),
            .content = json.required<QString>("content"),
            .createdAt = json.required<QString>("createdAt"),
            .updatedAt = json.optional<QString>("updatedAt"),
            .canDelete = json.optional<bool>("canDelete"),
            .user = json.optional<NewsCommentUserPayload>("user"),
            .reactions = json.optional<QList<CommentReactionSummaryPayload>>("reactions"),
        };
    }
};

struct CommentsResponsePayload {
    QList<NewsCommentItemPayload> comments;
    static CommentsResponsePayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<NewsCommentItemPayload>>("comments")};
    }
};

struct LikeResponsePayload {
    std::optional<bool> liked;
    std::optional<qint64> likesCount;
    static LikeResponsePayload fromJson(const StrictJsonReader &json)
    {
        return {json.optional<bool>("liked"), json.optional<qint64>("likesCount")};
    }
    // Absent fields read as "not liked" and no likes: an answer with liked true and a count of 5
    // gives {true, 5}, an empty object gives {false, 0}. Callers must rule out a refused status
    // first, or an error body could be taken for that second case.
    NewsLikeStatus status() const { return {liked.value_or(false), likesCount.value_or(0)}; }
};

struct ReactionsResponsePayload {
    QList<CommentReactionSummaryPayload> reactions;
    static ReactionsResponsePayload fromJson(const StrictJsonReader &json)
    {
        return {json.required<QList<CommentReactionSummaryPayload>>("reactions")};
    }
};

template<typename T>
T readWeb(QByteArrayView body)
{
    // The structs name their keys in camel case and this style maps them to the wire's form, so
    // "likesCount" is looked up as "likes_count". Web answers should all be read through here to
    // keep that mapping the same.
    return StrictJsonReader::read<T>(body, JsonKeyStyle::snakeCase);
}

// Fills in what a row leaves out, so the pages need no fallbacks of their own for category,
// author, counts or published state. An image address that is not absolute becomes none, while the
// badge's address is passed on as the text it was.
NewsArticle makeArticle(const NewsArticleRow &row)
{
    return NewsArticle{
        .id = row.id,
        .title = row.title,
        .slug = row.slug,
        .excerpt = row.excerpt,
        .content = row.content,
        .category = row.category.value_or(u"Music"_s),
        .badgeLabel = row.badgeLabel,
        .badgeUrl = row.badgeUrl,
        .imageUrl = parsedAddress(row.imageUrl),
        .authorName = row.authorName.value_or(u"Tunora Editorial"_s),
        .viewsCount = row.viewsCount.value_or(0),
        .commentsCount = row.commentsCount.value_or(0),
        .likesCount = row.likesCount.value_or(0),
        .published = row.published.value_or(true),
        // Kept empty rather than stamped with the mapping time: it reads "recently", and two loads
        // of the same rows stay equal.
        .publishedAt = row.publishedAt.value_or(QString()),
    };
}

QList<CommentReactionSummary> makeReactions(const QList<CommentReactionSummaryPayload> &payloads)
{
    QList<CommentReactionSummary> reactions;
    reactions.reserve(payloads.size());
    for (const CommentReactionSummaryPayload &payload : payloads)
        reactions.append(payload.summary());
    return reactions;
}

// `articleId` is the article the request was made for, and stands in when the item names none. The
// user's id is taken from the item first, then from the nested user, then left empty: an item
// without `userId` whose user has id "7" gets "7".
NewsComment makeComment(const NewsCommentItemPayload &item, const QString &articleId)
{
    NewsCommentUser user;
    if (item.user) {
        user.id = item.user->id.value_or(QString());
        user.name = item.user->name;
        // Only an absolute address is kept, so a comment with a relative avatar path is shown as
        // one without an avatar.
        user.avatarUrl = parsedAddress(item.user->avatarUrl);
        user.role = item.user->role;
    }
    return NewsComment{
        .id = item.id,
        .articleId = item.articleId.value_or(articleId),
        .userId = item.userId ? *item.userId : (item.user && item.user->id ? *item.user->id : QString()),
        .content = item.content,
        .createdAt = item.createdAt,
        .updatedAt = item.updatedAt,
        .canDelete = item.canDelete.value_or(false),
        .user = std::move(user),
        .reactions = item.reactions ? makeReactions(*item.reactions) : QList<CommentReactionSummary>(),
    };
}

// The wait for a web request's session token: it ends when the token comes, when the caller stops,
// or when the request's time runs out first.
HttpRequest webRequest(QByteArray method, QUrl url, HttpHeaders headers)
{
    // Every web call starts from this, so each has the same time limit and answer cap. The body
    // stays unset for callers that send one to add, and the clock is set later in `sendWeb`.
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeout = SupabaseNewsRepository::webTimeout;
    request.maximumBodyBytes = SupabaseNewsRepository::maxWebAnswerBytes;
    return request;
}

// An answer past its cap is one the app cannot read, as the page says of any such answer.
template<typename Answer>
QCoro::Task<Answer> unreadableWhenTooLarge(QCoro::Task<Answer> sending)
{
    // The await must stay inside the try: a coroutine task's failure is raised where it is
    // awaited, so returning the task itself would let the error pass by this handler.
    try {
        co_return co_await std::move(sending);
    } catch (const TransportError &error) {
        if (error.kind() == TransportError::Kind::ResponseTooLarge)
            throw CatalogError::invalidResponse();
        // Other transport failures go on unchanged, so callers can still tell them from an
        // unreadable answer.
        throw;
    }
}

const HttpHeaders acceptJson{{"Accept", "application/json"}};
const HttpHeaders sendJson{{"Content-Type", "application/json"}, {"Accept", "application/json"}};

} // namespace

// `m_web` is given a copy of `m_client`, so `m_client` must stay declared before it in the class:
// members are initialised in declaration order, and the default client may only be made here. Both
// then use one client, with `m_web` adding the session.
SupabaseNewsRepository::SupabaseNewsRepository(AppConfiguration configuration, std::shared_ptr<AuthSession> auth,
                                               std::shared_ptr<HTTPClient> client)
    : m_configuration(std::move(configuration)),
      m_client(client ? std::move(client) : std::make_shared<URLSessionHTTPClient>()),
      m_web(std::make_shared<SessionHTTPClient>(std::move(auth), m_client, SessionHTTPClient::WithoutToken::SentAsGuest))
{
}

std::optional<QUrl> SupabaseNewsRepository::webAddress(const std::optional<QUrl> &base, QStringView articleId,
                                                       std::optional<QStringView> commentId, QStringView tail)
{
    // The base comes from the configuration and may be absent; each caller decides whether that
    // means an empty answer or an error.
    if (!base || !base->isValid() || base->isRelative())
        return std::nullopt;
    // Each id is one segment: an id from an answer cannot lead the request to another route.
    QUrl url = appendingSegment(
        appendingPath(base->adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment), u"api/news"), articleId);
    if (url.isEmpty())
        return std::nullopt;
    // With article "a/b", comment "7" and tail "/reactions", the path added to the base is
    // "api/news/a%2Fb/comments/7/reactions". Without a comment id the tail follows the article
    // directly, as in "api/news/a%2Fb/like".
    if (commentId) {
        url = appendingSegment(appendingPath(url, u"comments"), *commentId);
        // An empty URL is how a refused id shows. It is tested after each id, before more is
        // appended, since a later append could turn the empty URL into a non-empty but wrong
        // route.
        if (url.isEmpty())
            return std::nullopt;
    }
    url = appendingPath(url, tail);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Shared by the list and the single lookups, which differ only in their query items. Rows keep the
// server's order, and no match gives an empty list, which `fetchArticle` relies on to try its
// second lookup.
QCoro::Task<QList<NewsArticle>> SupabaseNewsRepository::readRows(QueryItems items, std::stop_token stop)
{
    const DataApi api(m_configuration, m_client);
    HttpRequest request = api.makeRequest(u"rest/v1/news_articles", items);
    // Set after `makeRequest` so that the article cap replaces whatever limit the request was
    // built with.
    request.maximumBodyBytes = maxArticleBytes;
    const QByteArray body = co_await unreadableWhenTooLarge(api.send(std::move(request), std::move(stop)));
    const QList<NewsArticleRow> rows = DataApi::decode<QList<NewsArticleRow>>(body);
    QList<NewsArticle> articles;
    articles.reserve(rows.size());
    for (const NewsArticleRow &row : rows)
        articles.append(makeArticle(row));
    co_return articles;
}

QCoro::Task<QList<NewsArticle>> SupabaseNewsRepository::fetchArticles(qint64 limit, std::stop_token stop)
{
    // The filter, the order and the limit are all applied by the server; nothing is sorted or cut
    // here. `limit` is passed on as given, with no range check.
    QueryItems items{{u"select"_s, articleSelect},
                     {u"published"_s, u"eq.true"_s},
                     {u"order"_s, u"published_at.desc"_s},
                     {u"limit"_s, QString::number(limit)}};
    co_return co_await readRows(std::move(items), std::move(stop));
}

// The argument may be a slug or an id: the slug is tried first and the id only when no row
// matched. A failed first read throws at once and does not lead to the second. Unlike
// `fetchArticles`, neither query filters on the published state.
QCoro::Task<NewsArticle> SupabaseNewsRepository::fetchArticle(QString slug, std::stop_token stop)
{
    QueryItems bySlug{{u"select"_s, articleSelect}, {u"slug"_s, u"eq."_s + slug}, {u"limit"_s, u"1"_s}};
    // `stop` is copied, not moved, because the second lookup may still need it.
    QList<NewsArticle> found = co_await readRows(std::move(bySlug), stop);
    if (found.isEmpty()) {
        QueryItems byId{{u"select"_s, articleSelect}, {u"id"_s, u"eq."_s + slug}, {u"limit"_s, u"1"_s}};
        found = co_await readRows(std::move(byId), stop);
    }
    if (found.isEmpty())
        throw CatalogError::notFound();
    co_return found.first();
}

// Hands back the answer whatever its status, so each caller must check `isSuccess` before reading
// the body.
QCoro::Task<HttpResult> SupabaseNewsRepository::sendWeb(HttpRequest request, std::stop_token stop)
{
    // Qt's own timer keeps the request's time unless a test keeps it on its clock.
    request.clock = m_clock;
    co_return co_await unreadableWhenTooLarge(m_web->send(std::move(request), std::move(stop)));
}

QCoro::Task<QList<NewsComment>> SupabaseNewsRepository::fetchComments(QString articleId, std::stop_token stop)
{
    const std::optional<QUrl> url = webAddress(m_configuration.tunoraAPIURL, articleId, std::nullopt, u"/comments");
    // With no route to ask, reading shows an empty conversation instead of an error, while posting
    // and deleting throw, since a write that silently did nothing would look done.
    if (!url)
        co_return QList<NewsComment>();
    const HttpResult result = co_await sendWeb(webRequest("GET", *url, acceptJson), std::move(stop));
    // A refused read is a failure, not an empty conversation.
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    const auto payload = readWeb<CommentsResponsePayload>(result.body);
    QList<NewsComment> comments;
    comments.reserve(payload.comments.size());
    for (const NewsCommentItemPayload &item : payload.comments)
        comments.append(makeComment(item, articleId));
    co_return comments;
}

// The server answers with the stored comment as a bare item, not wrapped in a list, and that is
// what is returned, with its real id and time. The text is sent as given, without trimming or a
// check for emptiness.
QCoro::Task<NewsComment> SupabaseNewsRepository::postComment(QString articleId, QString content, std::stop_token stop)
{
    const std::optional<QUrl> url = webAddress(m_configuration.tunoraAPIURL, articleId, std::nullopt, u"/comments");
    if (!url)
        throw CatalogError::invalidConfiguration();
    HttpRequest request = webRequest("POST", *url, sendJson);
    request.body = StrictJsonWriter::write(TextFieldBody{"content", content});
    const HttpResult result = co_await sendWeb(std::move(request), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    co_return makeComment(readWeb<NewsCommentItemPayload>(result.body), articleId);
}

QCoro::Task<> SupabaseNewsRepository::deleteComment(QString articleId, QString commentId, std::stop_token stop)
{
    // The empty tail leaves the route at the comment itself. The view passed for `commentId` stays
    // valid because the parameter is held by value in the coroutine.
    const std::optional<QUrl> url = webAddress(m_configuration.tunoraAPIURL, articleId, QStringView(commentId), u"");
    if (!url)
        throw CatalogError::invalidConfiguration();
    // No JSON is sent or expected: a success status is the whole answer, and the body is not read.
    const HttpResult result = co_await sendWeb(webRequest("DELETE", *url, {}), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
}

QCoro::Task<NewsLikeStatus> SupabaseNewsRepository::fetchLikeStatus(QString articleId, std::stop_token stop)
{
    const std::optional<QUrl> url = webAddress(m_configuration.tunoraAPIURL, articleId, std::nullopt, u"/like");
    // Without a usable route the status is a default one, so an article page can still be shown;
    // `toggleLike` throws in the same case.
    if (!url)
        co_return NewsLikeStatus{};
    const HttpResult result = co_await sendWeb(webRequest("GET", *url, acceptJson), std::move(stop));
    // Unread stays unknown: a page must not take a refused read for "not liked".
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    co_return readWeb<LikeResponsePayload>(result.body).status();
}

// The request carries no wanted state: the server flips the like and reports the result. After a
// lost answer the caller cannot know whether the flip took place, and sending it again could undo
// it, so `fetchLikeStatus` is the way to find out.
QCoro::Task<NewsLikeStatus> SupabaseNewsRepository::toggleLike(QString articleId, std::stop_token stop)
{
    const std::optional<QUrl> url = webAddress(m_configuration.tunoraAPIURL, articleId, std::nullopt, u"/like");
    if (!url)
        throw CatalogError::invalidConfiguration();
    const HttpResult result = co_await sendWeb(webRequest("POST", *url, acceptJson), std::move(stop));
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    co_return readWeb<LikeResponsePayload>(result.body).status();
}

// Names only the emoji; the server decides whether that adds or removes the user's reaction. The
// result is the list of reactions from the answer, meant to replace the one held and not to be
// added to it.
QCoro::Task<QList<CommentReactionSummary>> SupabaseNewsRepository::toggleReaction(QString articleId, QString commentId,
                                                                                  QString emoji, std::stop_token stop)
{
    const std::optional<QUrl> url =
        webAddress(m_configuration.tunoraAPIURL, articleId, QStringView(commentId), u"/reactions");
    if (!url)
        throw CatalogError::invalidConfiguration();
    HttpRequest request = webRequest("POST", *url, sendJson);
    request.body = StrictJsonWriter::write(TextFieldBody{"emoji", emoji});
    const HttpResult result = co_await sendWeb(std::move(request), std::move(stop));
    // A refusal must reach the page, which then reloads the comment's true reactions.
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    co_return makeReactions(readWeb<ReactionsResponsePayload>(result.body).reactions);
}

} // namespace tunora

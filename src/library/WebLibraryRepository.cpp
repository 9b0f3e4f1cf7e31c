/*
 * Reads and flips the like, save and follow state on the server through coroutines. Toggles go
 * through sendJSON() and reads through getJSON(); both build a request, refuse an unusable URL and
 * hand over to perform(), which sends it, turns failures into the errors callers expect and
 * decodes the answer into the route's record. Each public method first copies the base URL and the
 * client into a Route, and songState() runs two reads side by side and joins their results.
 */
#include "WebLibraryRepository.h"

#include "AuthSession.h"
#include "CatalogError.h"
#include "ChildTasks.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "RecommendationsError.h"
#include "SessionHTTPClient.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "TextFieldBody.h"
#include "UrlPath.h"

#include <exception>

namespace tunora {

namespace {

// These views point at string literals, which live as long as the program, so a coroutine can hold
// one across a suspension.
constexpr QStringView likesPath = u"api/library/likes";
constexpr QStringView savesPath = u"api/library/saves";
constexpr QStringView followsPath = u"api/library/followed-artists";

struct LikeResponse {
    bool liked;
    static LikeResponse fromJson(const StrictJsonReader &json) { return {json.required<bool>("liked")}; }
};

struct SaveResponse {
    bool saved;
    static SaveResponse fromJson(const StrictJsonReader &json) { return {json.required<bool>("saved")}; }
};

struct FollowResponse {
    bool following;
    qint64 followersCount;
    static FollowResponse fromJson(const StrictJsonReader &json)
    {
        // The values fill the members by position, so both orders must stay the same.
        return {json.required<bool>("following"), json.required<qint64>("followersCount")};
    }
    FollowState state() const { return {following, followersCount}; }
};

// What the three routes share: the frame keeps everything it needs, so a request in flight does
// not depend on the repository outliving it.
struct Route {
    QUrl baseURL;
    std::shared_ptr<HTTPClient> client;
};

// What a signed-out user is told, in the words of what was asked.
QString signInText(QStringView path, const QByteArray &method)
{
    // Any method but GET is worded as an action, and a path that is neither likes nor saves counts
    // as followed artists, so a new route needs its own case here.
    const bool reads = method == "GET";
    if (path == likesPath)
        return reads ? QStringLiteral("Sign in to view your Liked Songs") : QStringLiteral("Sign in to like songs.");
    if (path == savesPath)
        return reads ? QStringLiteral("Sign in to view your saved songs") : QStringLiteral("Sign in to save songs.");
    return reads ? QStringLiteral("Sign in to view followed artists") : QStringLiteral("Sign in to follow artists.");
}

template<typename Answer>
QCoro::Task<Answer> perform(Route route, QStringView path, HttpRequest request, std::stop_token stop)
{
    request.timeout = WebLibraryRepository::requestTimeout;
    std::optional<HttpResult> sent;
    try {
        // The request is not moved into the call, because its method is still needed below to
        // choose the sign-in text.
        sent = co_await route.client->send(request, std::move(stop));
    } catch (const SignInRequired &) {
    }
    // Only SignInRequired is swallowed above and other exceptions leave at once, so an empty
    // result here means that nobody is signed in.
    if (!sent)
        throw RecommendationsError::signInNeeded(signInText(path, request.method));
    const HttpResult &result = *sent;
    // The status is checked before the body is read, so an error page is reported by its status
    // and not as an invalid answer.
    if (!result.response.isSuccess())
        throw CatalogError::server(result.response.statusCode);
    try {
        co_return StrictJsonReader::read<Answer>(result.body);
    } catch (const JsonReadError &) {
        throw CatalogError::invalidResponse();
    }
}

template<typename Answer, typename Body>
QCoro::Task<Answer> sendJSON(Route route, QStringView path, Body body, std::stop_token stop)
{
    HttpRequest request;
    request.method = "POST";
    request.url = appendingPath(route.baseURL, path);
    // A URL without a scheme is relative and names no server, so the call fails here before
    // anything is sent.
    if (!request.url.isValid() || request.url.isRelative())
        throw CatalogError::invalidConfiguration();
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(body);
    co_return co_await perform<Answer>(std::move(route), path, std::move(request), std::move(stop));
}

template<typename Answer>
QCoro::Task<Answer> getJSON(Route route, QStringView path, QByteArray name, QString id, std::stop_token stop)
{
    HttpRequest request;
    // The method is left at HttpRequest's default. An id of "a&b" under the name "songId" gives
    // the query "songId=a%26b".
    request.url = appendingPath(route.baseURL, path);
    // Every byte but the unreserved ones is escaped, so "&", "=", "+" and "#" in an id stay
    // inside its value.
    request.url.setQuery(QString::fromLatin1(name + '=' + QUrl::toPercentEncoding(id)),
                         QUrl::StrictMode);
    if (!request.url.isValid() || request.url.isRelative())
        throw CatalogError::invalidConfiguration();
    co_return co_await perform<Answer>(std::move(route), path, std::move(request), std::move(stop));
}

} // namespace

WebLibraryRepository::WebLibraryRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth,
                                           std::shared_ptr<HTTPClient> client)
    : m_baseURL(std::move(baseURL)),
      m_client(std::make_shared<SessionHTTPClient>(std::move(auth), std::move(client), SessionHTTPClient::WithoutToken::Required,
                                                     SessionHTTPClient::EmptyToken::Sent))
{
}

WebLibraryRepository::~WebLibraryRepository() = default;

QCoro::Task<bool> WebLibraryRepository::toggleLike(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_client};
    const TextFieldBody body{"songId", std::move(songID)};
    // The result is the flag the server answers with, not a local flip. As the POST flips the
    // state, sending it again would undo it, and nothing here retries.
    const LikeResponse answer = co_await sendJSON<LikeResponse>(route, likesPath, body, std::move(stop));
    co_return answer.liked;
}

QCoro::Task<bool> WebLibraryRepository::toggleSave(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_client};
    const TextFieldBody body{"songId", std::move(songID)};
    const SaveResponse answer = co_await sendJSON<SaveResponse>(route, savesPath, body, std::move(stop));
    co_return answer.saved;
}

QCoro::Task<FollowState> WebLibraryRepository::toggleFollow(QString artistID, std::stop_token stop)
{
    const Route route{m_baseURL, m_client};
    const TextFieldBody body{"artistId", std::move(artistID)};
    const FollowResponse answer = co_await sendJSON<FollowResponse>(route, followsPath, body, std::move(stop));
    co_return answer.state();
}

QCoro::Task<SongLibraryState> WebLibraryRepository::songState(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_client};
    ChildTasks children(stop);
    // A QCoro task starts when it is created, so both requests are begun before the first
    // co_await. The tasks are named locals because the failure path below needs them again.
    auto likeRead = getJSON<LikeResponse>(route, likesPath, "songId", songID, children.token());
    auto saveRead = getJSON<SaveResponse>(route, savesPath, "songId", songID, children.token());
    std::exception_ptr failure;
    try {
        // The reads are awaited in this order, so a failed save read is noticed only after the
        // like read has ended, and if both fail the like error is the one reported.
        const LikeResponse like = co_await likeRead;
        const SaveResponse save = co_await saveRead;
        co_return SongLibraryState{like.liked, save.saved};
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the error is kept here and thrown again
        // once both reads have been stopped and settled.
        failure = std::current_exception();
    }
    co_await children.stopAndSettle(likeRead, saveRead);
    std::rethrow_exception(failure);
}

QCoro::Task<FollowState> WebLibraryRepository::followState(QString artistID, std::stop_token stop)
{
    const Route route{m_baseURL, m_client};
    const FollowResponse answer =
        co_await getJSON<FollowResponse>(route, followsPath, "artistId", std::move(artistID), std::move(stop));
    co_return answer.state();
}

} // namespace tunora

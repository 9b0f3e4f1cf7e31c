#include "WebLibraryRepository.h"

#include "AuthSession.h"
#include "CatalogError.h"
#include "ChildTasks.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "RecommendationsError.h"
#include "SendWithSessionToken.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "TextFieldBody.h"
#include "UrlPath.h"

#include <exception>

namespace tunora {

namespace {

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
        return {json.required<bool>("following"), json.required<qint64>("followersCount")};
    }
    FollowState state() const { return {following, followersCount}; }
};

// What the three routes share: the frame keeps everything it needs, so a request in flight does
// not depend on the repository outliving it.
struct Route {
    QUrl baseURL;
    std::shared_ptr<AuthSession> auth;
    std::shared_ptr<HTTPClient> client;
};

template<typename Answer>
QCoro::Task<Answer> perform(Route route, HttpRequest request, std::stop_token stop)
{
    const std::optional<QString> token = co_await route.auth->sessionToken(stop);
    // Only an absent token means signed out; an empty one is sent and refused by the server.
    if (!token)
        throw RecommendationsError::unauthorized();
    request.timeout = WebLibraryRepository::requestTimeout;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());

    const HttpResult result = co_await sendWithSessionToken(route.auth, route.client, std::move(request),
                                                            WithoutToken::RefusalStands, std::move(stop));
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
    if (!request.url.isValid() || request.url.isRelative())
        throw CatalogError::invalidConfiguration();
    request.setHeader("Content-Type", "application/json");
    request.body = StrictJsonWriter::write(body);
    co_return co_await perform<Answer>(std::move(route), std::move(request), std::move(stop));
}

template<typename Answer>
QCoro::Task<Answer> getJSON(Route route, QStringView path, QByteArray name, QString id, std::stop_token stop)
{
    HttpRequest request;
    request.url = appendingPath(route.baseURL, path);
    // Every byte but the unreserved ones is escaped, so "&", "=", "+" and "#" in an id stay
    // inside its value.
    request.url.setQuery(QString::fromLatin1(name + '=' + QUrl::toPercentEncoding(id)),
                         QUrl::StrictMode);
    if (!request.url.isValid() || request.url.isRelative())
        throw CatalogError::invalidConfiguration();
    co_return co_await perform<Answer>(std::move(route), std::move(request), std::move(stop));
}

} // namespace

WebLibraryRepository::WebLibraryRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth,
                                           std::shared_ptr<HTTPClient> client)
    : m_baseURL(std::move(baseURL)), m_auth(std::move(auth)), m_client(std::move(client))
{
}

WebLibraryRepository::~WebLibraryRepository() = default;

QCoro::Task<bool> WebLibraryRepository::toggleLike(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_auth, m_client};
    const TextFieldBody body{"songId", std::move(songID)};
    const LikeResponse answer = co_await sendJSON<LikeResponse>(route, likesPath, body, std::move(stop));
    co_return answer.liked;
}

QCoro::Task<bool> WebLibraryRepository::toggleSave(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_auth, m_client};
    const TextFieldBody body{"songId", std::move(songID)};
    const SaveResponse answer = co_await sendJSON<SaveResponse>(route, savesPath, body, std::move(stop));
    co_return answer.saved;
}

QCoro::Task<FollowState> WebLibraryRepository::toggleFollow(QString artistID, std::stop_token stop)
{
    const Route route{m_baseURL, m_auth, m_client};
    const TextFieldBody body{"artistId", std::move(artistID)};
    const FollowResponse answer = co_await sendJSON<FollowResponse>(route, followsPath, body, std::move(stop));
    co_return answer.state();
}

QCoro::Task<SongLibraryState> WebLibraryRepository::songState(QString songID, std::stop_token stop)
{
    const Route route{m_baseURL, m_auth, m_client};
    ChildTasks children(stop);
    auto likeRead = getJSON<LikeResponse>(route, likesPath, "songId", songID, children.token());
    auto saveRead = getJSON<SaveResponse>(route, savesPath, "songId", songID, children.token());
    std::exception_ptr failure;
    try {
        const LikeResponse like = co_await likeRead;
        const SaveResponse save = co_await saveRead;
        co_return SongLibraryState{like.liked, save.saved};
    } catch (...) {
        failure = std::current_exception();
    }
    co_await children.stopAndSettle(likeRead, saveRead);
    std::rethrow_exception(failure);
}

QCoro::Task<FollowState> WebLibraryRepository::followState(QString artistID, std::stop_token stop)
{
    const Route route{m_baseURL, m_auth, m_client};
    const FollowResponse answer =
        co_await getJSON<FollowResponse>(route, followsPath, "artistId", std::move(artistID), std::move(stop));
    co_return answer.state();
}

} // namespace tunora

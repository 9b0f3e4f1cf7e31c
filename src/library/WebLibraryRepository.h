#pragma once

#include "LibraryRepository.h"

#include <QUrl>

#include <memory>

namespace tunora {

class AuthSession;
class HTTPClient;
struct HttpRequest;

// The library routes of the web API: "api/library/likes", "api/library/saves" and
// "api/library/followed-artists"; a GET reads one song's or artist's state, a POST flips it.
// Every request carries the session token and waits at most 15 seconds. A status outside 200 to
// 299 throws CatalogError::server() with it (401 included), an answer that does not read as the
// route's record CatalogError::invalidResponse().
class WebLibraryRepository final : public LibraryRepository {
public:
    static constexpr std::chrono::seconds requestTimeout{15};

    WebLibraryRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth, std::shared_ptr<HTTPClient> client);
    ~WebLibraryRepository() override;

    const QUrl &baseURL() const { return m_baseURL; }

    QCoro::Task<bool> toggleLike(QString songID, std::stop_token stop = {}) override;
    QCoro::Task<bool> toggleSave(QString songID, std::stop_token stop = {}) override;
    QCoro::Task<FollowState> toggleFollow(QString artistID, std::stop_token stop = {}) override;
    // Reads the like and the save state at once; when the like read fails, the save read is
    // stopped and the like read's error is the result.
    QCoro::Task<SongLibraryState> songState(QString songID, std::stop_token stop = {}) override;
    QCoro::Task<FollowState> followState(QString artistID, std::stop_token stop = {}) override;

private:
    QUrl m_baseURL;
    // Carries the session's token.
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tunora

#pragma once

#include <QCoroTask>
#include <QString>

#include <stop_token>

namespace tunora {

// A song's like and save state as the web API reports it.
struct SongLibraryState {
    bool liked = false;
    bool saved = false;

    friend bool operator==(const SongLibraryState &, const SongLibraryState &) = default;
};

// Whether the user follows an artist, and how many people do.
struct FollowState {
    bool following = false;
    qint64 followersCount = 0;

    friend bool operator==(const FollowState &, const FollowState &) = default;
};

// The signed-in user's likes, saves and follows on the web API. The toggles send no wanted state:
// the server flips its record and answers with the state after the flip. Operations throw
// RecommendationsError (kind Unauthorized, naming what was asked) before sending when nobody is
// signed in, CatalogError for a refused or unreadable answer, TransportError, or Cancelled once
// `stop` is requested.
class LibraryRepository {
public:
    virtual ~LibraryRepository() = default;

    virtual QCoro::Task<bool> toggleLike(QString songID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<bool> toggleSave(QString songID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<FollowState> toggleFollow(QString artistID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<SongLibraryState> songState(QString songID, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<FollowState> followState(QString artistID, std::stop_token stop = {}) = 0;
};

} // namespace tunora

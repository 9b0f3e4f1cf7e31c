#pragma once

#include "StationsRepository.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace tunora {

class AuthSession;
class HTTPClient;

// The station routes of the web API under "/api/stations". Reads are asked with the session token
// when one is at hand (never for a station's songs); the like toggle needs one and fails with
// CatalogError::server(401) without it, sending nothing. A slug goes into the path as one
// percent-encoded segment, so a "/" in it can never reach another route; an empty slug, "." or ".."
// is CatalogError::notFound() before any request. Answers are read with snake_case keys.
// Transport errors and Cancelled pass through unchanged; the repository keeps nothing between calls.
class ApiStationsRepository final : public StationsRepository {
public:
    static constexpr std::chrono::seconds readTimeout{15};
    static constexpr std::chrono::seconds postTimeout{10};

    ApiStationsRepository(std::optional<QUrl> baseURL, std::shared_ptr<AuthSession> auth,
                          std::shared_ptr<HTTPClient> client);
    ~ApiStationsRepository() override;

    const std::optional<QUrl> &baseURL() const { return m_baseURL; }

    QCoro::Task<QList<Station>> fetchStations(StationSort sort, qint64 limit, qint64 offset,
                                              std::optional<QString> search, std::stop_token stop = {}) override;
    // A detail without its songs is completed from the songs route; if that fails, with none.
    QCoro::Task<StationDetail> fetchStation(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<QList<StationSong>> fetchStationSongs(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<> recordStationPlay(QString slug, std::stop_token stop = {}) override;
    QCoro::Task<StationLike> toggleStationLike(QString slug, std::stop_token stop = {}) override;

private:
    std::optional<QUrl> m_baseURL;
    std::shared_ptr<AuthSession> m_auth;
    std::shared_ptr<HTTPClient> m_client;
    std::shared_ptr<HTTPClient> m_asUser;
    std::shared_ptr<HTTPClient> m_signedIn;
};

} // namespace tunora

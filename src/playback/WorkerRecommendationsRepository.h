#pragma once

#include "RecommendationsRepository.h"

#include <QUrl>

#include <memory>

namespace tunora {

class AuthSession;
class HTTPClient;

// The recommendations worker: "v1/recommendations" for the home page and "v1/mix" for the Auto
// Mix, both as the signed-in user. Answers are read with snake_case keys converted, so the worker
// may spell its members either way.
class WorkerRecommendationsRepository final : public RecommendationsRepository {
public:
    WorkerRecommendationsRepository(QUrl baseURL, std::shared_ptr<AuthSession> auth);
    ~WorkerRecommendationsRepository() override;

    QCoro::Task<RecommendedCatalog> recommendations(qint64 count, std::stop_token stop = {}) override;
    QCoro::Task<RecommendedMix> mix(std::optional<QString> mixID, QString seedSongID, QString currentSongID,
                                    QList<QString> excludeSongIDs, QList<QString> recentSongIDs, qint64 count,
                                    std::stop_token stop = {}) override;

private:
    QUrl m_baseURL;
    std::shared_ptr<AuthSession> m_auth;
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tunora

#pragma once

#include "RecommendedCatalog.h"
#include "RecommendedMix.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

namespace tunora {

// The signed-in user's recommendations: the home page's picks and the songs that extend an Auto
// Mix. Both operations throw RecommendationsError (unauthorized before anything is sent when
// nobody is signed in), the session's own error when obtaining the token fails, the transport's
// errors, and Cancelled once `stop` is requested.
class RecommendationsRepository {
public:
    virtual ~RecommendationsRepository() = default;

    // `count` is clamped to 1 ... 50.
    virtual QCoro::Task<RecommendedCatalog> recommendations(qint64 count, std::stop_token stop = {}) = 0;

    // `mixID` is the one the previous answer of the same mix gave, none for a new mix. Only the last
    // 10 `recentSongIDs` are sent; `count` is clamped to 1 ... 20.
    virtual QCoro::Task<RecommendedMix> mix(std::optional<QString> mixID, QString seedSongID, QString currentSongID,
                                            QList<QString> excludeSongIDs, QList<QString> recentSongIDs, qint64 count,
                                            std::stop_token stop = {}) = 0;
};

} // namespace tunora

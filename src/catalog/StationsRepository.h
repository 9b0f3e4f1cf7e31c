#pragma once

#include "StationDetail.h"
#include "StationSort.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

namespace tunora {

// A station's like after a toggle.
struct StationLike {
    bool isLiked = false;
    qint64 likeCount = 0;

    friend bool operator==(const StationLike &, const StationLike &) = default;
};

// The stations of the web API. Fails with CatalogError (notFound for a station that does not
// exist), the transport's TransportError, or Cancelled.
class StationsRepository {
public:
    virtual ~StationsRepository() = default;

    virtual QCoro::Task<QList<Station>> fetchStations(StationSort sort, qint64 limit, qint64 offset,
                                                      std::optional<QString> search, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<StationDetail> fetchStation(QString slug, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<StationSong>> fetchStationSongs(QString slug, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> recordStationPlay(QString slug, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<StationLike> toggleStationLike(QString slug, std::stop_token stop = {}) = 0;
};

} // namespace tunora

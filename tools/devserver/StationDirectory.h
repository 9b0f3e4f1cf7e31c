#pragma once

#include "CatalogueRecords.h"
#include "QueryString.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tunora::devserver {

// The web API's curated stations: an in-memory table seeded from seed/stations.json, whose
// stations name seed songs by slug. Plays and likes change the table for the life of the server.
// Answers use the web API's snake_case keys; refusals are thrown as ApiError.
class StationDirectory {
public:
    // How a station's answers are shaped, so that clients meet each form the web API may send.
    enum class DetailForm { WithSongs, StationOnly };
    enum class SongsForm { Object, BareArray };

    struct Station {
        QString id;
        QString name;
        QString slug;
        std::optional<QString> description;
        std::optional<QString> coverUrl;
        bool hasCustomCover = false;
        qint64 playCount = 0;
        qint64 viewCount = 0;
        qint64 likeCount = 0; // likes from outside the seed's users
        std::optional<qint64> songCount; // when the server counts more songs than it lists
        QString createdAt;
        QList<SongRecord> songs;
        QSet<QString> songsWithoutAudio;
        DetailForm detailForm = DetailForm::WithSongs;
        SongsForm songsForm = SongsForm::Object;
        QSet<QString> likedBy;
    };

    // An absent file gives no stations. Unknown song slugs fail the load: a seed naming a song
    // that is not in the catalogue is a mistake to see at once. A song the catalogue withholds
    // (CatalogueDatabase::Songs::Playable) is left out of its stations.
    static StationDirectory load(const QString &path, const QList<SongRecord> &catalogue, const QString &origin,
                                 const QSet<QString> &withheld = {});

    // GET /api/stations: sort, limit (1-100), offset (0-10,000) and search (at most 256 characters).
    QJsonObject list(const QList<QueryItem> &query, const std::optional<QString> &user) const;
    // GET /api/stations/<slug>
    QJsonObject detail(const QString &slug, const std::optional<QString> &user) const;
    // GET /api/stations/<slug>/songs: an object or a bare array, as the station is seeded.
    QJsonValue songs(const QString &slug) const;
    // POST /api/stations/<slug>/play
    void recordPlay(const QString &slug);
    // POST /api/stations/<slug>/like: flips the caller's like.
    QJsonObject toggleLike(const QString &slug, const QString &user);

    qsizetype size() const { return m_stations.size(); }

private:
    const Station &find(const QString &slug) const;
    QJsonObject stationJson(const Station &station, const std::optional<QString> &user) const;
    QJsonArray songsJson(const Station &station) const;

    QList<Station> m_stations;
    QHash<QString, qsizetype> m_bySlug;
};

} // namespace tunora::devserver

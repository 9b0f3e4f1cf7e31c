#pragma once

#include "StationFirstSong.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// One curated radio station. A changed station is a new value: the station page keeps a toggled
// like beside the record, never in it.
struct Station {
    QString id;
    QString name;
    QString slug; // the station's key in the web API's paths and in navigation
    std::optional<QString> description;
    std::optional<QUrl> coverURL;
    bool hasCustomCover = false;
    qint64 playCount = 0;
    qint64 viewCount = 0;
    qint64 likeCount = 0;
    bool isLiked = false;
    qint64 songCount = 0;
    bool isActive = true;
    std::optional<QString> createdAt; // the server's text, never parsed
    std::optional<QString> updatedAt;
    std::optional<StationFirstSong> firstSong;

    const QString &identity() const { return id; }

    static Station fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;

    friend bool operator==(const Station &, const Station &) = default;
};

size_t qHash(const Station &station, size_t seed = 0);

} // namespace tunora

Q_DECLARE_METATYPE(tunora::Station)

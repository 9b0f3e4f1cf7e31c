#pragma once

#include "QueryString.h"

#include <QByteArray>
#include <QJsonObject>

namespace tunora::devserver {

class CatalogueDatabase;
class ListeningHistory;

// The recommendations worker: "v1/recommendations" ranks unplayed songs by the genres and artists
// a user listened to (the most viewed songs for a user without history), and "v1/mix" extends a
// mix around its seed song, leaving out what the caller excludes until nothing else is left.
class Recommender {
public:
    Recommender(const CatalogueDatabase &database, const ListeningHistory &history)
        : m_database(database), m_history(history) {}

    // Throws ApiError (400) for a count that is not a number.
    QJsonObject recommendations(const QString &userId, const QList<QueryItem> &items) const;
    // Throws ApiError: 400 for a body that is not a mix request, 404 for an unknown seed song.
    QJsonObject mix(const QByteArray &body) const;

private:
    const CatalogueDatabase &m_database;
    const ListeningHistory &m_history;
};

} // namespace tunora::devserver

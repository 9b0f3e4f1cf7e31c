#pragma once

#include <QByteArray>
#include <QJsonArray>

namespace tunora::devserver {

class CatalogueDatabase;

// The data API's procedure search_public_catalog_candidates(p_query, p_limit): songs by title and
// artists by name that look like the query, best first, as rows of entity_type, entity_id, label
// and score.
class CandidateSearch {
public:
    static inline const QString functionName = QStringLiteral("search_public_catalog_candidates");

    explicit CandidateSearch(const CatalogueDatabase &database) : m_database(database) {}

    // The JSON body of the call; throws ApiError as the service does for bad arguments.
    QJsonArray call(const QByteArray &body) const;

private:
    const CatalogueDatabase &m_database;
};

} // namespace tunora::devserver

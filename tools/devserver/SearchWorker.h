#pragma once

#include "QueryString.h"

#include <QJsonObject>

namespace tunora::devserver {

class CatalogueDatabase;

// The search worker's "v1/search": ranked songs and artists for a query, the best of both as top
// results, a correction when only near spellings match, and further queries to suggest.
class SearchWorker {
public:
    explicit SearchWorker(const CatalogueDatabase &database) : m_database(database) {}

    // The query items "q" and "limit"; throws ApiError (400) when "q" is missing or blank or
    // "limit" is not a number.
    QJsonObject search(const QList<QueryItem> &items) const;

private:
    const CatalogueDatabase &m_database;
};

} // namespace tunora::devserver

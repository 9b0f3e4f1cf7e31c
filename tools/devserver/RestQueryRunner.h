#pragma once

#include "CatalogueSchema.h"
#include "RestQuery.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QVariant>

namespace tunora::devserver {

// Answers a data API read from the catalogue database. Column and table names come only from
// CatalogueSchema; every value of the request reaches SQLite as a bound parameter.
class RestQueryRunner {
public:
    explicit RestQueryRunner(QSqlDatabase database) : m_database(std::move(database)) {}

    // Throws ApiError: 400 for unknown columns, values of the wrong type or unsupported operators,
    // 300 for an embedding the service cannot choose, 500 when SQLite fails.
    QJsonArray run(const TableInfo &table, const RestQuery &query) const;
    // The filters as an SQL condition over `table`'s columns, their values bound; empty for none.
    // Throws ApiError as run() does.
    static std::pair<QString, QVariantList> whereSql(const TableInfo &table, const QList<Condition> &conditions);

private:
    struct Row {
        QJsonObject object;
        QVariantMap keys; // columns fetched to join embedded rows, shown only when selected
    };
    struct Clause {
        QString sql;
        QVariantList values;
    };

    QList<Row> fetch(const TableInfo &table, const QList<SelectItem> &select, const Clause &where,
                     const Clause &tail, const QStringList &keyColumns) const;
    void embed(const TableInfo &table, const SelectItem &item, QList<Row> &rows) const;

    QSqlDatabase m_database;
};

} // namespace tunora::devserver

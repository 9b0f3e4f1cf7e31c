#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tunora::devserver {

enum class ColumnType { Text, Integer, Number, Json, Boolean };

struct ColumnInfo {
    QString name;
    ColumnType type;
};

// A foreign key the data API can embed through, seen from the table that names it in a select.
struct RelationInfo {
    QString target;        // the embedded table
    QString constraint;    // the foreign key's name, usable as a "!hint"
    QString localColumn;   // column of this table
    QString targetColumn;  // column of the embedded table
    bool toMany = false;   // the embedded rows point at this one: a list instead of an object
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    QList<RelationInfo> relations;
    // Tables reachable by more than one path, which the real service refuses to embed without a hint.
    QStringList ambiguousWithoutHint;
    // The rule of the hosted service's row policy: the condition every read of the table adds.
    QString rowRule;
    // Filled when the server starts (events, by days from today), not copied from the catalogue.
    bool seededAtStart = false;

    const ColumnInfo *column(const QString &name) const;
};

// The catalogue's tables as the data API exposes them. Every column name that reaches SQL comes
// from here, never from a request.
class CatalogueSchema {
public:
    static const QList<TableInfo> &tables();
    static const TableInfo *table(const QString &name);
    // Statements that create the tables, for the generator and the server's in-memory copy.
    static QStringList createStatements();
    // "name" quoted as an SQL identifier; only ever called with names from tables().
    static QString quoted(const QString &identifier);
};

} // namespace tunora::devserver

#pragma once

#include "QueryString.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tunora::devserver {

// One entry of a select list: a column, "*", or an embedded table with its own list.
struct SelectItem {
    QString alias;  // output key; empty means the name
    QString name;   // column or table name, or "*"
    QStringList hints; // the "!name" parts: a foreign key name, or the join types "inner" and "left"
    bool embedded = false;
    QList<SelectItem> children;

    QString outputKey() const { return alias.isEmpty() ? name : alias; }
};

// column.[not.]operator.value
struct Filter {
    QString column;
    bool negated = false;
    QString op;
    QString value;      // every operator but "in"
    QStringList values; // "in"
};

struct Condition {
    enum class Kind { Filter, And, Or };
    Kind kind = Kind::Filter;
    bool negated = false;
    Filter filter;
    QList<Condition> children;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

// A data API read as its query string describes it, before any name is checked against a table.
// Values keep the service's rules: a plain filter's value is the rest of the item as sent; inside
// "or=(...)", "and=(...)" and "in.(...)" a value may be written "quoted", with \" and \\ escapes,
// so that it can hold commas and parentheses.
struct RestQuery {
    QList<SelectItem> select; // empty: every column
    QList<Condition> conditions; // all must hold
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;

    // Throws ApiError (400) for text the service could not parse.
    static RestQuery parse(const QList<QueryItem> &items);
    static QList<SelectItem> parseSelect(const QString &text);
};

} // namespace tunora::devserver

/*
 * Turns a RestQuery into SQLite SELECT statements and their rows into JSON. run() bounds the
 * filter's size and builds the WHERE and ORDER BY parts; fetch() resolves the selected names
 * against the table, adds the table's row rule, executes the statement and keeps each row's raw
 * columns beside its JSON. embed() then uses those raw columns to load related rows through
 * fetch() again, so nested embeddings recurse between the two. Values from the request travel as
 * bound parameters, and the order in which they are collected must match the order of the
 * placeholders in the SQL.
 */
#include "RestQueryRunner.h"

#include "ApiError.h"
#include "RequestLimits.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

Q_LOGGING_CATEGORY(lcQueries, "tunora.devserver.queries", QtWarningMsg)

namespace tunora::devserver {

namespace {

// Far below SQLite's limit on bound parameters; a longer list is not a read the app makes.
constexpr qsizetype maximumListLength = 500;

ApiError unknownColumn(const TableInfo &table, const QString &column)
{
    return ApiError::dataApi(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
}

ApiError invalidValue(const QString &type, const QString &value)
{
    return ApiError::dataApi(400, "22P02", QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(type, value));
}

// The caller's column names reach the SQL through this lookup: the text that is quoted comes from
// the ColumnInfo found, and an unknown name throws before a statement is prepared. The reference
// points into the table's own list.
const ColumnInfo &columnOf(const TableInfo &table, const QString &name)
{
    const ColumnInfo *column = table.column(name);
    if (!column)
        throw unknownColumn(table, name);
    return *column;
}

// Converts a filter's text to the type its column holds, so that a malformed value is answered
// with 400 rather than compared as text. The value "1.5" for an Integer column is refused, as is a
// number too large for 64 bits.
QVariant typedValue(const ColumnInfo &column, const QString &text)
{
    bool ok = false;
    switch (column.type) {
    case ColumnType::Text:
        return text;
    case ColumnType::Integer: {
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw invalidValue(QStringLiteral("bigint"), text);
        return value;
    }
    case ColumnType::Number: {
        const double value = text.trimmed().toDouble(&ok);
        if (!ok)
            throw invalidValue(QStringLiteral("numeric"), text);
        return value;
    }
    case ColumnType::Boolean: {
        const QString lowered = text.trimmed().toLower();
        // Booleans are bound as 1 and 0, the same form that the "is" filter compares with and
        // jsonValue reads back.
        if (lowered == u"true")
            return 1;
        if (lowered == u"false")
            return 0;
        throw invalidValue(QStringLiteral("boolean"), text);
    }
    // A Json column has no comparable value and ends in the error below. Testing it for null still
    // works, because appendFilterSql handles "is" without calling this.
    case ColumnType::Json:
        break;
    }
    throw ApiError::dataApi(400, "42883", QStringLiteral("operator does not exist for column %1").arg(column.name));
}

// The service turns "*" into the LIKE wildcard; a backslash escapes the next character.
QString likePattern(const QString &value)
{
    // A "%" or "_" sent by the caller is left alone and stays a wildcard unless a backslash stands
    // before it.
    QString pattern = value;
    pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
    qsizetype trailingBackslashes = 0;
    for (qsizetype i = pattern.size() - 1; i >= 0 && pattern.at(i) == QLatin1Char('\\'); --i)
        ++trailingBackslashes;
    // Backslashes pair up from the left, so only an odd run at the end leaves one with nothing to
    // escape: one trailing backslash is refused, two stand for a literal one.
    if (trailingBackslashes % 2 == 1)
        throw ApiError::dataApi(400, "22025", QStringLiteral("LIKE pattern must not end with escape character"));
    return pattern;
}

// Appends one filter to the SQL and its values to the list in the same step, which keeps
// placeholders and values aligned. A negated "in" on id with the values 1 and 2 becomes NOT (id IN
// (?,?)) and adds 1 and 2.
void appendFilterSql(const TableInfo &table, const Filter &filter, QString &sql, QVariantList &values)
{
    const ColumnInfo &column = columnOf(table, filter.column);
    const QString name = CatalogueSchema::quoted(column.name);
    QString expression;
    if (filter.op == QLatin1String("is") && column.type == ColumnType::Boolean
        && (filter.value == QLatin1String("true") || filter.value == QLatin1String("false"))) {
        expression = name + (filter.value == QLatin1String("true") ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    } else if (filter.op == QLatin1String("is")) {
        // What arrives here is "null" for any column, "unknown", or "true" and "false" for a
        // column that is not Boolean; only the first has a meaning.
        if (filter.value != QLatin1String("null"))
            throw invalidValue(QStringLiteral("boolean"), filter.value);
        expression = name + QStringLiteral(" IS NULL");
    } else if (filter.op == QLatin1String("in")) {
        if (filter.values.size() > maximumListLength)
            throw ApiError::dataApi(400, "54000", QStringLiteral("too many values in the list"));
        QStringList placeholders;
        for (const QString &value : filter.values) {
            // Each listed value is converted on its own, so a single malformed entry refuses the
            // whole list.
            values.append(typedValue(column, value));
            placeholders.append(QStringLiteral("?"));
        }
        expression = name + QStringLiteral(" IN (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')');
    } else if (filter.op == QLatin1String("ilike")) {
        if (column.type != ColumnType::Text)
            throw ApiError::dataApi(400, "42883", QStringLiteral("operator does not exist: ilike on %1").arg(column.name));
        // SQLite's LIKE ignores case, for ASCII letters only.
        expression = name + QStringLiteral(" LIKE ? ESCAPE '\\'");
        values.append(likePattern(filter.value));
    } else {
        // These six and "ilike" are the single-value operators the parser lets through. A name
        // missing from this table would produce a comparison without an operator, so both lists
        // have to change together.
        static const QHash<QString, QString> comparisons{
            {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
        expression = name + QLatin1Char(' ') + comparisons.value(filter.op) + QStringLiteral(" ?");
        values.append(typedValue(column, filter.value));
    }
    // By SQL's rules a comparison with a null column is neither true nor false, and neither is its
    // negation: a row with a null there is left out by "neq", by "not.eq" and by "eq" alike.
    sql += filter.negated ? QStringLiteral("NOT (") + expression + QLatin1Char(')') : expression;
}

// Declared ahead because groups and joined lists call each other.
void appendConditionSql(const TableInfo &table, const Condition &condition, QString &sql, QVariantList &values);

// Conditions joined as a balanced tree, "((a OR b) OR (c OR d))": a flat chain of n terms is an
// expression n deep, and SQLite refuses one deeper than 1,000.
void appendJoinedSql(const TableInfo &table, const QList<Condition> &conditions, qsizetype begin, qsizetype end,
                     const QString &joiner, QString &sql, QVariantList &values)
{
    // The range is half open and must not be empty: with begin equal to end the split below would
    // call itself without end, which is why callers test for an empty list first.
    if (end - begin == 1) {
        appendConditionSql(table, conditions.at(begin), sql, values);
        return;
    }
    // Five conditions split into the first two and the last three. Halving like this keeps 1,000
    // terms about ten levels deep.
    const qsizetype middle = begin + (end - begin) / 2;
    sql += QLatin1Char('(');
    appendJoinedSql(table, conditions, begin, middle, joiner, sql, values);
    sql += joiner;
    appendJoinedSql(table, conditions, middle, end, joiner, sql, values);
    sql += QLatin1Char(')');
}

void appendConditionSql(const TableInfo &table, const Condition &condition, QString &sql, QVariantList &values)
{
    // A single filter carries its negation in Filter::negated, applied by appendFilterSql;
    // Condition::negated counts for groups only.
    if (condition.kind == Condition::Kind::Filter) {
        appendFilterSql(table, condition.filter, sql, values);
        return;
    }
    const QString joiner = condition.kind == Condition::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    sql += condition.negated ? QStringLiteral("NOT (") : QStringLiteral("(");
    if (!condition.children.isEmpty())
        appendJoinedSql(table, condition.children, 0, condition.children.size(), joiner, sql, values);
    sql += QLatin1Char(')');
}

// The way back from typedValue: the column's declared type, not the type SQLite returns, decides
// the JSON type, and a null stays null for every type.
QJsonValue jsonValue(const ColumnInfo &column, const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (column.type) {
    case ColumnType::Text: return value.toString();
    case ColumnType::Integer: return value.toLongLong();
    case ColumnType::Number: return value.toDouble();
    case ColumnType::Boolean: return value.toLongLong() != 0;
    case ColumnType::Json: {
        // Json columns are stored as text. Only an array or an object is passed on; text that does
        // not parse gives null.
        const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
        if (document.isArray())
            return document.array();
        if (document.isObject())
            return document.object();
        return QJsonValue::Null;
    }
    }
    return QJsonValue::Null;
}

// Every condition and every listed value counts: SQLite refuses an expression deeper or wider
// than its own limits, and with a message that is no business of the caller's.
qsizetype termCount(const Condition &condition)
{
    // A filter without a list counts as one term and an "in" as one per value, while a group adds
    // nothing of its own: an "or" of one "eq" and one "in" with three values makes 4.
    if (condition.kind == Condition::Kind::Filter)
        return std::max<qsizetype>(1, condition.filter.values.size());
    qsizetype count = 0;
    for (const Condition &child : condition.children)
        count += termCount(child);
    return count;
}

// The row rules of the hosted data API: its clients read published songs and events only, whatever
// they filter, and the rows that belong to a song (its lyrics, its credits) only with it.
void appendRowRule(const TableInfo &table, QString &sql)
{
    // Called for every table that is fetched, embedded ones included. The rule text must not
    // contain placeholders, because fetch() binds only the values of the filter and of the tail.
    QStringList rules;
    if (!table.rowRule.isEmpty())
        rules.append(table.rowRule);
    for (const auto &relation : table.relations) {
        // Picks the relations in which a row points at one song by its id. A row whose reference
        // is null does not satisfy IN and is left out as well.
        if (relation.target == QLatin1String("songs") && !relation.toMany && relation.targetColumn == QLatin1String("id"))
            rules.append(CatalogueSchema::quoted(relation.localColumn)
                         + QStringLiteral(" IN (SELECT \"id\" FROM \"songs\" WHERE \"publication_status\" = 'published')"));
    }
    if (rules.isEmpty())
        return;
    // The parentheses make the caller's whole filter one operand of AND, so an OR inside it cannot
    // widen the result past the rule.
    if (!sql.isEmpty())
        sql = QLatin1Char('(') + sql + QStringLiteral(") AND ");
    sql += rules.join(QStringLiteral(" AND "));
}

ApiError unreadableCatalogue(const QSqlQuery &statement)
{
    // SQLite's own message goes to the log only; the caller gets a general one.
    qCWarning(lcQueries) << "SQLite refused a read:" << statement.lastError().text();
    return ApiError::dataApi(500, "XX000", QStringLiteral("the catalogue could not be read"));
}

const RelationInfo &relationFor(const TableInfo &table, const SelectItem &item)
{
    // "inner" and "left" choose the kind of join and name no key, so they must not take part in
    // matching a relation.
    QStringList hints = item.hints;
    hints.removeAll(QStringLiteral("inner"));
    hints.removeAll(QStringLiteral("left"));
    QList<const RelationInfo *> matches;
    for (const auto &relation : table.relations) {
        const bool named = relation.target == item.name || relation.constraint == item.name;
        const bool hinted = hints.isEmpty() || hints.contains(relation.constraint) || hints.contains(relation.localColumn);
        if (named && hinted)
            matches.append(&relation);
    }
    // One match is not always enough: for names listed in ambiguousWithoutHint the caller has to
    // give a hint even then. Otherwise the answer is 300 with the first match's constraint as an
    // example, or 400 when nothing matched.
    if (matches.size() == 1 && (!hints.isEmpty() || !table.ambiguousWithoutHint.contains(item.name)))
        return *matches.first();
    if (!matches.isEmpty())
        throw ApiError(300, QJsonObject{
            {"code", "PGRST201"},
            {"message", QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'").arg(table.name, item.name)},
            {"details", QJsonValue()},
            {"hint", QStringLiteral("Try changing '%1' to one of the foreign keys, e.g. '%1!%2'").arg(item.name, matches.first()->constraint)}});
    throw ApiError::dataApi(400, "PGRST200",
                            QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache").arg(table.name, item.name));
}

} // namespace

// Gives the filter alone, without the row rule that fetch() adds. With no conditions the SQL is
// empty, so a caller must not put WHERE in front of it unchecked.
std::pair<QString, QVariantList> RestQueryRunner::whereSql(const TableInfo &table, const QList<Condition> &conditions)
{
    qsizetype terms = 0;
    for (const Condition &condition : conditions)
        terms += termCount(condition);
    if (terms > maximumFilterTerms)
        throw ApiError::dataApi(400, "54001", QStringLiteral("the filter has more than %1 terms").arg(maximumFilterTerms));
    std::pair<QString, QVariantList> where;
    if (!conditions.isEmpty())
        appendJoinedSql(table, conditions, 0, conditions.size(), QStringLiteral(" AND "), where.first, where.second);
    return where;
}

QJsonArray RestQueryRunner::run(const TableInfo &table, const RestQuery &query) const
{
    // Counted before any SQL is built, and over all conditions together, so several lists that are
    // each short enough can still exceed the limit.
    qsizetype terms = 0;
    for (const Condition &condition : query.conditions)
        terms += termCount(condition);
    if (terms > maximumFilterTerms)
        throw ApiError::dataApi(400, "54001", QStringLiteral("the filter has more than %1 terms").arg(maximumFilterTerms));

    Clause where;
    if (!query.conditions.isEmpty())
        appendJoinedSql(table, query.conditions, 0, query.conditions.size(), QStringLiteral(" AND "), where.sql, where.values);

    Clause tail;
    QStringList orderSql;
    for (const OrderTerm &term : query.order) {
        const ColumnInfo &column = columnOf(table, term.column);
        // The service sorts nulls as larger than any value unless told otherwise.
        const bool nullsFirst = term.nullsFirst.value_or(term.descending);
        // SQLite by itself sorts nulls as the smallest values, so the placement is always written
        // out: a plain "desc" gets NULLS FIRST and a plain "asc" NULLS LAST.
        orderSql.append(CatalogueSchema::quoted(column.name) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"))
                        + (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST")));
    }
    // Breaks ties, so rows with equal sort values keep one order and pages cut with limit and
    // offset neither repeat nor skip them while the data is unchanged.
    orderSql.append(QStringLiteral("rowid"));
    tail.sql = QStringLiteral(" ORDER BY ") + orderSql.join(QStringLiteral(", "));
    // SQLite accepts OFFSET only after LIMIT, and a negative limit means no limit: an offset of 20
    // alone becomes LIMIT -1 OFFSET 20.
    if (query.limit || query.offset) {
        tail.sql += QStringLiteral(" LIMIT ? OFFSET ?");
        tail.values = {query.limit.value_or(-1), query.offset.value_or(0)};
    }

    const QList<Row> rows = fetch(table, query.select, where, tail, {});
    QJsonArray answer;
    for (const Row &row : rows)
        answer.append(row.object);
    return answer;
}

// Reads one table. The columns fetched can be more than those requested: keyColumns and the local
// columns of embedded tables are read too, but they enter the JSON only if they were selected.
QList<RestQueryRunner::Row> RestQueryRunner::fetch(const TableInfo &table, const QList<SelectItem> &requested,
                                                   const Clause &where, const Clause &tail,
                                                   const QStringList &keyColumns) const
{
    const QList<SelectItem> select = requested.isEmpty() ? QList<SelectItem>{{{}, QStringLiteral("*")}} : requested;

    struct Output {
        QString key;
        const ColumnInfo *column;
    };
    QList<Output> outputs;
    QList<const SelectItem *> embeds;
    QStringList fetched = keyColumns;
    for (const SelectItem &item : select) {
        if (item.embedded) {
            // Resolved before the statement runs, both to refuse an unknown relation early and
            // because embed() needs the local column from every row.
            const RelationInfo &relation = relationFor(table, item);
            embeds.append(&item);
            fetched.append(relation.localColumn);
        } else if (item.name == QLatin1String("*")) {
            for (const ColumnInfo &column : table.columns) {
                outputs.append({column.name, &column});
                fetched.append(column.name);
            }
        } else {
            const ColumnInfo &column = columnOf(table, item.name);
            outputs.append({item.outputKey(), &column});
            fetched.append(column.name);
        }
    }
    // The same column may be selected, aliased and needed as a key. It is read once, and each
    // output looks it up by name.
    fetched.removeDuplicates();

    QStringList columnSql;
    for (const QString &name : fetched)
        columnSql.append(CatalogueSchema::quoted(columnOf(table, name).name));
    QString sql = QStringLiteral("SELECT ") + columnSql.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + CatalogueSchema::quoted(table.name);
    QString condition = where.sql;
    appendRowRule(table, condition);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += tail.sql;

    QSqlQuery statement(m_database);
    statement.setForwardOnly(true);
    if (!statement.prepare(sql))
        throw unreadableCatalogue(statement);
    // Positional binding: the WHERE text precedes LIMIT and OFFSET in the statement, so its values
    // must come first.
    for (const QVariant &value : where.values + tail.values)
        statement.addBindValue(value);
    if (!statement.exec())
        throw unreadableCatalogue(statement);

    QList<Row> rows;
    while (statement.next()) {
        Row row;
        QVariantMap values;
        for (int i = 0; i < fetched.size(); ++i)
            values.insert(fetched.at(i), statement.value(i));
        // Two outputs with the same key leave only the later one in the object.
        for (const Output &output : outputs)
            row.object.insert(output.key, jsonValue(*output.column, values.value(output.column->name)));
        row.keys = values;
        rows.append(row);
    }
    // Runs after the statement has been read through. Each embedding adds its key to the rows and
    // may remove some, so the next one sees only those that remain.
    for (const SelectItem *item : embeds)
        embed(table, *item, rows);
    return rows;
}

// Loads the related rows for all parents together instead of running a query for each parent, then
// hands them out by key.
void RestQueryRunner::embed(const TableInfo &table, const SelectItem &item, QList<Row> &rows) const
{
    const RelationInfo &relation = relationFor(table, item);
    const TableInfo *target = CatalogueSchema::table(relation.target);
    Q_ASSERT(target);
    const ColumnInfo &targetColumn = columnOf(*target, relation.targetColumn);

    QStringList keys;
    for (const Row &row : rows) {
        const QVariant key = row.keys.value(relation.localColumn);
        // Nulls point at nothing, and many rows may share a key, so only distinct values are asked
        // for. Keys are compared as text here and in the lookup below, so both sides of the
        // relation must convert to the same string.
        if (!key.isNull() && !keys.contains(key.toString()))
            keys.append(key.toString());
    }

    QHash<QString, QList<QJsonObject>> children;
    // Lists longer than 500 go out in batches: 1,200 keys take three queries of 500, 500 and 200.
    // A key appears in one batch only, so its children stay in rowid order.
    for (qsizetype start = 0; start < keys.size(); start += maximumListLength) {
        Clause where;
        QStringList placeholders;
        for (const QString &key : keys.mid(start, maximumListLength)) {
            placeholders.append(QStringLiteral("?"));
            where.values.append(key);
        }
        where.sql = CatalogueSchema::quoted(targetColumn.name) + QStringLiteral(" IN (") + placeholders.join(QLatin1Char(','))
            + QLatin1Char(')');
        const Clause tail{QStringLiteral(" ORDER BY rowid"), {}};
        // The target column is passed as a key column so that each child can be assigned to its
        // parent even when the caller did not select it. Deeper embeddings are filled in by this
        // same call.
        for (const Row &child : fetch(*target, item.children, where, tail, {targetColumn.name}))
            children[child.keys.value(targetColumn.name).toString()].append(child.object);
    }

    const bool inner = item.hints.contains(QStringLiteral("inner"));
    const QString outputKey = item.outputKey();
    QList<Row> kept;
    for (Row &row : rows) {
        const QVariant key = row.keys.value(relation.localColumn);
        const QList<QJsonObject> found = key.isNull() ? QList<QJsonObject>{} : children.value(key.toString());
        // With "inner", a parent without a related row disappears; otherwise it stays, with an
        // empty array or null in place of the relation.
        if (inner && found.isEmpty())
            continue;
        if (relation.toMany) {
            QJsonArray list;
            for (const QJsonObject &object : found)
                list.append(object);
            row.object.insert(outputKey, list);
        } else {
            // A relation to one row gives an object, not an array; if several rows share the key,
            // the one with the lowest rowid is used.
            row.object.insert(outputKey, found.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(found.first()));
        }
        kept.append(row);
    }
    rows = kept;
}

} // namespace tunora::devserver

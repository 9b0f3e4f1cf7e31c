/*
 * Reads the decoded query items of a data API request into a RestQuery, one grammar for each kind
 * of parameter. RestQuery::parse picks the grammar by the item's name, and the grammars that have
 * structure walk a Cursor over the item's text, with logic trees and embedded tables handled by
 * recursion. A step that does not fit throws an ApiError with status 400, which ends the whole
 * parse, so no partial query comes back. Column and table names are checked for their characters
 * only; whether they exist is settled in RestQueryRunner.
 */
#include "RestQuery.h"

#include "ApiError.h"

namespace tunora::devserver {

namespace {

// Besides "in" and "is", these are the operators the parser accepts. A name added here also needs
// a case in appendFilterSql, whose comparison lookup gives an empty operator for a name it does
// not hold.
const QStringList singleValueOperators{"eq", "neq", "gt", "gte", "lt", "lte", "ilike"};
// Deeper logic trees or embeddings than any client sends; each level costs stack in the parser
// and in SQLite.
constexpr int maximumNesting = 8;

ApiError parseError(const QString &parameter, const QString &details)
{
    return ApiError::dataApi(400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(parameter), details);
}

// A position in one parameter's text; every parse step either advances it or throws.
class Cursor {
public:
    Cursor(const QString &text, QString parameter) : m_text(text), m_parameter(std::move(parameter)) {}

    bool atEnd() const { return m_position >= m_text.size(); }
    // Gives a null QChar at the end instead of failing, so take() and expect() can look ahead
    // without a bounds check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_position); }
    qsizetype position() const { return m_position; }
    void reset(qsizetype position) { m_position = position; }

    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }

    // Matches a prefix, not a whole word, so the caller has to notice what follows: for
    // "ascending" orderTerms takes "asc" and then fails on the "ending" left over.
    bool takeWord(QLatin1StringView word)
    {
        if (!QStringView(m_text).mid(m_position).startsWith(word))
            return false;
        m_position += word.size();
        return true;
    }

    void skipSpaces()
    {
        while (!atEnd() && peek().isSpace())
            ++m_position;
    }

    void expect(QChar c)
    {
        if (!take(c))
            throw error(QStringLiteral("expected \"%1\"").arg(c));
    }

    // Letters, digits and underscores only, and at least one of them; a dot, quote or space ends
    // the name and is left for the caller to accept or refuse.
    QString identifier()
    {
        const qsizetype start = m_position;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('_')))
            ++m_position;
        if (m_position == start)
            throw error(QStringLiteral("expected a name"));
        return m_text.mid(start, m_position - start);
    }

    // Everything up to the next character in `stops`, or to the end.
    QString until(QStringView stops)
    {
        const qsizetype start = m_position;
        while (!atEnd() && !stops.contains(peek()))
            ++m_position;
        return m_text.mid(start, m_position - start);
    }

    // Leaves the cursor at the end, which is what lets a plain filter value pass the check for
    // leftover text in filterExpression.
    QString rest()
    {
        const QString value = m_text.mid(m_position);
        m_position = m_text.size();
        return value;
    }

    // The message counts positions from 1 and takes the current one, so callers that have read
    // past the culprit reset the cursor before calling this.
    ApiError error(const QString &what) const
    {
        return parseError(m_parameter, QStringLiteral("%1 at position %2 of \"%3\"")
                                           .arg(what).arg(m_position + 1).arg(m_text));
    }

private:
    // Held by reference: the text must outlive the cursor, so a temporary string must not be
    // passed in.
    const QString &m_text;
    QString m_parameter;
    qsizetype m_position = 0;
};

// "..." with backslash escapes, kept only when a comma, a closing parenthesis or the end follows;
// otherwise the text is read plainly up to the next comma or parenthesis, quotes included.
QString listValue(Cursor &cursor)
{
    const qsizetype start = cursor.position();
    if (cursor.take(QLatin1Char('"'))) {
        QString value;
        bool closed = false;
        while (!cursor.atEnd()) {
            QChar c = cursor.peek();
            cursor.reset(cursor.position() + 1);
            if (c == QLatin1Char('\\')) {
                if (cursor.atEnd())
                    break;
                // The character after a backslash is taken as it is, whatever it may be, so an
                // escaped quote does not end the value.
                value.append(cursor.peek());
                cursor.reset(cursor.position() + 1);
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                value.append(c);
            }
        }
        // For "a,b" in quotes followed by a comma the value is a,b without the quotes. With
        // further text after the closing quote, as in "a"b, or with no closing quote, the cursor
        // goes back to the start and the plain reading below keeps the quotes.
        if (closed && (cursor.atEnd() || cursor.peek() == QLatin1Char(',') || cursor.peek() == QLatin1Char(')')))
            return value;
        cursor.reset(start);
    }
    return cursor.until(u",)");
}

QStringList listValues(Cursor &cursor)
{
    cursor.skipSpaces();
    cursor.expect(QLatin1Char('('));
    QStringList values;
    // The body runs at least once, so "()" gives a list with one empty string, not an empty list.
    // Spaces after a comma belong to the value that follows.
    do {
        values.append(listValue(cursor));
    } while (cursor.take(QLatin1Char(',')));
    cursor.expect(QLatin1Char(')'));
    return values;
}

// [not.]operator.value, for a column already read. Inside a logic tree a value ends at a comma or
// a closing parenthesis; a top-level value is the rest of the text.
Filter filterExpression(Cursor &cursor, const QString &column, bool insideLogicTree)
{
    Filter filter;
    filter.column = column;
    filter.negated = cursor.takeWord(QLatin1StringView("not."));
    const qsizetype operatorStart = cursor.position();
    // Stops at the first dot only, so "eq.1.5" is the operator "eq" with the value "1.5".
    filter.op = cursor.until(u".");
    if (!cursor.take(QLatin1Char('.'))) {
        cursor.reset(operatorStart);
        throw cursor.error(QStringLiteral("expected an operator and a value"));
    }
    if (filter.op == QLatin1String("in")) {
        filter.values = listValues(cursor);
    } else if (filter.op == QLatin1String("is")) {
        // Lowercased so that "NULL" and "null" compare equal here and in appendFilterSql, which
        // expects the lowercase words.
        filter.value = (insideLogicTree ? cursor.until(u",)") : cursor.rest()).toLower();
        if (filter.value != QLatin1String("null") && filter.value != QLatin1String("true")
            && filter.value != QLatin1String("false") && filter.value != QLatin1String("unknown"))
            throw cursor.error(QStringLiteral("expected null or a trilean value"));
    } else if (singleValueOperators.contains(filter.op)) {
        // At the top level, quotes are part of the value; inside a logic tree they delimit it,
        // because commas and parentheses mean something there.
        filter.value = insideLogicTree ? listValue(cursor) : cursor.rest();
    } else {
        cursor.reset(operatorStart);
        throw cursor.error(QStringLiteral("unknown operator \"%1\"").arg(filter.op));
    }
    // At the top level only "in" can leave text behind, as in "in.(1,2)x"; the other operators
    // have taken the rest of the item.
    if (!insideLogicTree && !cursor.atEnd())
        throw cursor.error(QStringLiteral("unexpected text after the value"));
    return filter;
}

// Expects the cursor at the opening parenthesis and leaves it after the matching closing one. The
// outermost group has depth 1, so eight levels are read and a ninth throws. An empty group fails
// in identifier(), so a group that is returned has at least one child.
Condition logicTree(Cursor &cursor, Condition::Kind kind, bool negated, int depth = 1)
{
    if (depth > maximumNesting)
        throw cursor.error(QStringLiteral("logic trees nested too deeply"));
    Condition group;
    group.kind = kind;
    group.negated = negated;
    cursor.skipSpaces();
    cursor.expect(QLatin1Char('('));
    do {
        cursor.skipSpaces();
        const bool childNegated = cursor.takeWord(QLatin1StringView("not."));
        if (cursor.takeWord(QLatin1StringView("and("))) {
            // The parenthesis was matched only to tell the group "and(" from a column whose name
            // starts with "and". One step back returns it, since the recursive call expects to
            // read it itself.
            cursor.reset(cursor.position() - 1);
            group.children.append(logicTree(cursor, Condition::Kind::And, childNegated, depth + 1));
        } else if (cursor.takeWord(QLatin1StringView("or("))) {
            cursor.reset(cursor.position() - 1);
            group.children.append(logicTree(cursor, Condition::Kind::Or, childNegated, depth + 1));
        } else {
            // A leading "not." negates groups only. Before anything else its four characters are
            // given back and "not" is read as a column name; a single filter is negated after its
            // column, as in "id.not.eq.1".
            if (childNegated)
                cursor.reset(cursor.position() - 4);
            Condition leaf;
            const QString column = cursor.identifier();
            cursor.expect(QLatin1Char('.'));
            leaf.filter = filterExpression(cursor, column, true);
            group.children.append(leaf);
        }
        cursor.skipSpaces();
    } while (cursor.take(QLatin1Char(',')));
    cursor.expect(QLatin1Char(')'));
    return group;
}

// Depth 0 is the select parameter itself and must end with the text; a deeper list must stop at a
// closing parenthesis, which the calling level then takes. An embedded table with empty
// parentheses fails in identifier().
QList<SelectItem> selectItems(Cursor &cursor, int depth)
{
    if (depth > maximumNesting)
        throw cursor.error(QStringLiteral("embedded tables nested too deeply"));
    const bool nested = depth > 0;
    QList<SelectItem> items;
    do {
        cursor.skipSpaces();
        SelectItem item;
        if (cursor.take(QLatin1Char('*'))) {
            item.name = QStringLiteral("*");
        } else {
            item.name = cursor.identifier();
            // Only the colon shows that the name just read was an alias: "label:title" outputs the
            // column title under the key label.
            if (cursor.peek() == QLatin1Char(':')) {
                cursor.expect(QLatin1Char(':'));
                item.alias = item.name;
                item.name = cursor.identifier();
            }
            while (cursor.take(QLatin1Char('!')))
                item.hints.append(cursor.identifier());
            cursor.skipSpaces();
            if (cursor.take(QLatin1Char('('))) {
                item.embedded = true;
                item.children = selectItems(cursor, depth + 1);
                cursor.expect(QLatin1Char(')'));
            } else if (!item.hints.isEmpty()) {
                throw cursor.error(QStringLiteral("expected \"(\" after an embedded table"));
            }
        }
        items.append(item);
        cursor.skipSpaces();
    } while (cursor.take(QLatin1Char(',')));
    if (!nested && !cursor.atEnd())
        throw cursor.error(QStringLiteral("unexpected text"));
    if (nested && cursor.peek() != QLatin1Char(')'))
        throw cursor.error(QStringLiteral("expected \",\" or \")\""));
    return items;
}

QList<OrderTerm> orderTerms(const QString &text)
{
    Cursor cursor(text, QStringLiteral("order"));
    QList<OrderTerm> terms;
    do {
        cursor.skipSpaces();
        OrderTerm term;
        term.column = cursor.identifier();
        // Modifiers may come in any order, and a later one overrides an earlier one of its kind.
        // nullsFirst stays unset unless it is named, which lets the runner derive it from the
        // direction.
        while (cursor.take(QLatin1Char('.'))) {
            if (cursor.takeWord(QLatin1StringView("asc")))
                term.descending = false;
            else if (cursor.takeWord(QLatin1StringView("desc")))
                term.descending = true;
            else if (cursor.takeWord(QLatin1StringView("nullsfirst")))
                term.nullsFirst = true;
            else if (cursor.takeWord(QLatin1StringView("nullslast")))
                term.nullsFirst = false;
            else
                throw cursor.error(QStringLiteral("expected asc, desc, nullsfirst or nullslast"));
        }
        terms.append(term);
        cursor.skipSpaces();
    } while (cursor.take(QLatin1Char(',')));
    if (!cursor.atEnd())
        throw cursor.error(QStringLiteral("unexpected text"));
    return terms;
}

// toLongLong reports overflow through ok, so a number beyond 64 bits is refused too. It would
// accept a leading plus sign, hence the separate test.
qint64 nonNegativeInteger(const QString &parameter, const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text.startsWith(QLatin1Char('+')))
        throw parseError(parameter, QStringLiteral("\"%1\" is not a non-negative integer").arg(text));
    return value;
}

} // namespace

QList<SelectItem> RestQuery::parseSelect(const QString &text)
{
    Cursor cursor(text, QStringLiteral("select"));
    return selectItems(cursor, 0);
}

// Filters and logic trees add up, so "id=gt.1" and "id=lt.9" must both hold, while a repeated
// select, order, limit or offset replaces the earlier one.
RestQuery RestQuery::parse(const QList<QueryItem> &items)
{
    RestQuery query;
    for (const auto &item : items) {
        if (item.name == QLatin1String("select")) {
            // A blank select means every column; parseSelect would throw on it, because it needs
            // at least one name.
            query.select = item.value.trimmed().isEmpty() ? QList<SelectItem>{} : parseSelect(item.value);
        } else if (item.name == QLatin1String("order")) {
            query.order = orderTerms(item.value);
        } else if (item.name == QLatin1String("limit")) {
            query.limit = nonNegativeInteger(item.name, item.value);
        } else if (item.name == QLatin1String("offset")) {
            query.offset = nonNegativeInteger(item.name, item.value);
        } else if (item.name == QLatin1String("or") || item.name == QLatin1String("and")
                   || item.name == QLatin1String("not.or") || item.name == QLatin1String("not.and")) {
            Cursor cursor(item.value, QStringLiteral("logic tree (%1)").arg(item.name));
            // "not.or" gives a negated Or group: the prefix sets the negation and the ending sets
            // the kind.
            const bool negated = item.name.startsWith(QLatin1String("not."));
            const bool isOr = item.name.endsWith(QLatin1String("or"));
            query.conditions.append(
                logicTree(cursor, isOr ? Condition::Kind::Or : Condition::Kind::And, negated));
            if (!cursor.atEnd())
                throw cursor.error(QStringLiteral("unexpected text after the logic tree"));
        } else {
            // Any name not matched above is taken as a column, so a misspelt parameter becomes a
            // filter and fails later as an unknown column. A dotted name such as "songs.id" is
            // refused right here.
            Cursor nameCursor(item.name, QStringLiteral("filter"));
            const QString column = nameCursor.identifier();
            if (!nameCursor.atEnd())
                throw nameCursor.error(QStringLiteral("unexpected text in the column name"));
            Cursor cursor(item.value, QStringLiteral("filter (%1)").arg(column));
            Condition condition;
            condition.filter = filterExpression(cursor, column, false);
            query.conditions.append(condition);
        }
    }
    return query;
}

} // namespace tunora::devserver

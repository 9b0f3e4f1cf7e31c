#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tunora {

struct QueryItem {
    QString name;
    QString value;

    friend bool operator==(const QueryItem &, const QueryItem &) = default;
};
using QueryItems = QList<QueryItem>;

// How values reach the data API without changing what a filter means. A plain filter
// ("slug=eq.<value>", "name=ilike.<pattern>") takes the rest of its item as its value, so only the
// URL encoding protects it. Inside "or=(...)" and "in.(...)" commas and parentheses are syntax:
// there a value is written in the quoted form, "..." with \" and \\ escapes.
class PostgrestQuery {
public:
    // name=value pairs joined by "&". Every byte but letters, digits and the PostgREST syntax
    // characters _ . , : ! ( ) * - ~ is percent-encoded, so "+" stays a plus (not a space) and
    // "&", "=" and "#" stay inside their value.
    static QByteArray encode(const QueryItems &items);
    static QByteArray encodeComponent(QStringView text);

    // "\"" + value with \ and " escaped + "\""
    static QString quoted(QStringView value);
    // in.("a","b"): each value quoted, so an id holding a comma or a parenthesis stays one id.
    static QString inList(const QStringList &values);
    // A typed text as a LIKE pattern: every "\" becomes "\\" and every "%" becomes "\%", so both
    // stay text. "*" and "_" stay wildcards.
    static QString likePattern(QStringView text);
};

} // namespace tunora

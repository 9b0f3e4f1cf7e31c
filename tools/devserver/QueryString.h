#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tunora::devserver {

struct QueryItem {
    QString name;
    QString value;
};

// A URL query as the hosted services read it: "&" separates items, the first "=" splits name
// from value, "+" means a space and percent escapes are decoded afterwards, so "%2B" is a plus.
class QueryString {
public:
    static QList<QueryItem> decode(const QByteArray &encodedQuery);
    // The value of the last item with that name.
    static std::optional<QString> value(const QList<QueryItem> &items, const QString &name);
};

} // namespace tunora::devserver

#include "QueryString.h"

namespace tunora::devserver {

namespace {

QString decodeComponent(QByteArray component)
{
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

} // namespace

QList<QueryItem> QueryString::decode(const QByteArray &encodedQuery)
{
    QList<QueryItem> items;
    for (const QByteArray &part : encodedQuery.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            items.append({decodeComponent(part), QString()});
        else
            items.append({decodeComponent(part.left(equals)), decodeComponent(part.mid(equals + 1))});
    }
    return items;
}

std::optional<QString> QueryString::value(const QList<QueryItem> &items, const QString &name)
{
    std::optional<QString> found;
    for (const auto &item : items) {
        if (item.name == name)
            found = item.value;
    }
    return found;
}

} // namespace tunora::devserver

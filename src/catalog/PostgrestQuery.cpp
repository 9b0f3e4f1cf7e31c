#include "PostgrestQuery.h"

#include <array>
#include <string_view>

namespace tunora {

namespace {

constexpr auto sentAsIs = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.,:!()*-~"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

} // namespace

QByteArray PostgrestQuery::encodeComponent(QStringView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (sentAsIs[byte]) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xf];
        }
    }
    return encoded;
}

QByteArray PostgrestQuery::encode(const QueryItems &items)
{
    QByteArray query;
    for (const QueryItem &item : items) {
        if (!query.isEmpty())
            query += '&';
        query += encodeComponent(item.name);
        query += '=';
        query += encodeComponent(item.value);
    }
    return query;
}

QString PostgrestQuery::quoted(QStringView value)
{
    QString text;
    text.reserve(value.size() + 2);
    text += u'"';
    for (const QChar c : value) {
        if (c == u'"' || c == u'\\')
            text += u'\\';
        text += c;
    }
    text += u'"';
    return text;
}

QString PostgrestQuery::inList(const QStringList &values)
{
    QStringList quotedValues;
    quotedValues.reserve(values.size());
    for (const QString &value : values)
        quotedValues.append(quoted(value));
    return QStringLiteral("in.(") + quotedValues.join(u',') + u')';
}

QString PostgrestQuery::likePattern(QStringView text)
{
    // The backslash first: otherwise a typed "100\%" would turn "%" back into a wildcard.
    QString pattern = text.toString();
    pattern.replace(u'\\', QStringLiteral("\\\\"));
    pattern.replace(u'%', QStringLiteral("\\%"));
    return pattern;
}

} // namespace tunora

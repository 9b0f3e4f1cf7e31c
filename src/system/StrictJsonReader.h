#pragma once

#include "JsonKey.h"
#include "StrictJsonValue.h"

#include <QByteArrayView>
#include <QVarLengthArray>

#include <concepts>
#include <optional>
#include <vector>

namespace tunora {

// Reads records from JSON strictly, the way persisted state and wire answers are read. A record
// reads itself from one object in a few lines:
//     static Song fromJson(const StrictJsonReader &json)
//     {
//         return Song{json.required<QString>("id"), ..., json.optional<QUrl>("coverURL"), ...};
//     }
// and a document is read with StrictJsonReader::read<QList<Song>>(bytes). A required key must be
// present and not null; an optional key may be missing or null, both absent; keys no record asks
// for are ignored; when two keys name the same field the later one counts. Types are exact (see
// StrictJsonValue), and the first failure anywhere fails the whole document with a JsonReadError
// naming the path. With JsonKeyStyle::snakeCase the object's keys are matched after
// SnakeCaseKeys::toCamelCase, so the same record code reads "artist_id" as "artistId".
// Each object is indexed once by key hash, so a lookup costs one probe whatever the key order, and
// keys crafted to collide cost a longer chain, never a quadratic build.
class StrictJsonReader {
public:
    template<typename T>
    static T read(QByteArrayView json, JsonKeyStyle style = JsonKeyStyle::exact);

    // The values it hands out point back at it, so it stays where it was made.
    StrictJsonReader(const StrictJsonReader &) = delete;
    StrictJsonReader &operator=(const StrictJsonReader &) = delete;

    template<typename T>
    T required(JsonKey key) const;
    template<typename T>
    std::optional<T> optional(JsonKey key) const;
    // The value under `key`, or none when the key is missing or null.
    std::optional<StrictJsonValue> value(JsonKey key) const;

    JsonKeyStyle keyStyle() const { return m_style; }
    QString path() const { return m_path.text(); }
    // For checks a record makes beyond the types of its fields.
    [[noreturn]] void fail(const QString &reason) const;

private:
    friend class StrictJsonValue;

    struct Member {
        quint32 hash;
        quint32 keyNode;
        qint32 decodedKey; // index into m_decodedKeys, or -1 when the key's bytes are compared as they are
        quint32 next;      // the earlier member in the same bucket, numbered from 1; 0 ends the chain
    };

    StrictJsonReader(const StrictJsonDocument &document, quint32 node, JsonKeyStyle style,
                     StrictJsonValue::Path path);

    // The node of the value under `key`; 0 (the root, never a member) when there is none.
    quint32 find(JsonKey key) const;
    bool keyEquals(const Member &member, JsonKey key) const;
    StrictJsonValue member(quint32 node, JsonKey key) const
    {
        return StrictJsonValue(*m_document, node, m_style,
                               StrictJsonValue::Path{&m_path, key.data(), key.size(), -1});
    }
    [[noreturn]] void failMissing(JsonKey key) const;

    const StrictJsonDocument *m_document;
    JsonKeyStyle m_style;
    StrictJsonValue::Path m_path;
    QVarLengthArray<Member, 24> m_members;
    QVarLengthArray<quint32, 32> m_buckets; // the latest member of each bucket, numbered from 1; 0 when empty
    std::vector<QString> m_decodedKeys;
};

template<typename T>
struct IsJsonList : std::false_type {
};
template<typename T>
struct IsJsonList<QList<T>> : std::true_type {
};

template<typename T>
concept JsonRecord = requires(const StrictJsonReader &json) {
    { T::fromJson(json) } -> std::same_as<T>;
};

template<typename T>
T StrictJsonReader::read(QByteArrayView json, JsonKeyStyle style)
{
    const StrictJsonDocument document(json);
    return StrictJsonValue(document, 0, style, StrictJsonValue::Path{}).to<T>();
}

template<typename T>
T StrictJsonReader::required(JsonKey key) const
{
    const quint32 node = find(key);
    if (node == 0)
        failMissing(key);
    const StrictJsonValue value = member(node, key);
    if (value.isNull())
        value.fail(QStringLiteral("null where a value is required"));
    return value.to<T>();
}

template<typename T>
std::optional<T> StrictJsonReader::optional(JsonKey key) const
{
    const quint32 node = find(key);
    if (node == 0)
        return std::nullopt;
    const StrictJsonValue value = member(node, key);
    if (value.isNull())
        return std::nullopt;
    return value.to<T>();
}

template<typename T>
QList<T> StrictJsonValue::toList() const
{
    const StrictJsonDocument::Node &list = node();
    if (list.type() != Kind::Array)
        failExpected("a list");
    QList<T> values;
    values.reserve(list.size);
    quint32 child = m_node + 1;
    for (quint32 i = 0; i < list.size; ++i) {
        values.append(element(child, i).template to<T>());
        child = m_document->node(child).next;
    }
    return values;
}

template<typename T>
T StrictJsonValue::to() const
{
    if constexpr (std::is_same_v<T, QString>)
        return toText();
    else if constexpr (std::is_same_v<T, qint64>)
        return toInteger();
    else if constexpr (std::is_same_v<T, double>)
        return toNumber();
    else if constexpr (std::is_same_v<T, bool>)
        return toBool();
    else if constexpr (std::is_same_v<T, QUrl>)
        return toUrl();
    else if constexpr (std::is_same_v<T, QJsonValue>)
        return toJsonValue();
    else if constexpr (IsJsonList<T>::value)
        return toList<typename T::value_type>();
    else if constexpr (JsonRecord<T>)
        return T::fromJson(toObject());
    else
        return JsonCodec<T>::read(*this);
}

} // namespace tunora

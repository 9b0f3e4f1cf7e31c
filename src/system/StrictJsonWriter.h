#pragma once

#include "JsonCodec.h"
#include "JsonKey.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <cmath>
#include <optional>

namespace tunora {

// Writes records as compact UTF-8 JSON that StrictJsonReader reads back to equal values. A record
// writes itself field by field, in declaration order:
//     void writeJson(StrictJsonWriter &json) const { json.field("id", id); json.field("album", album); }
// and a document is made with StrictJsonWriter::write(songs). An absent optional leaves its key
// out, never null; so does an optional number that is not finite or an optional URL that is not an
// absolute address, which JSON or the reader could not carry (a required one is written as it
// stands: null for a non-finite number, and the document then fails its read). Numbers are written
// in the shortest form that reads back to the same double; integers exactly.
class StrictJsonWriter {
public:
    template<typename T>
    static QByteArray write(const T &value)
    {
        QByteArray json;
        StrictJsonWriter(json).writeValue(value);
        return json;
    }

    template<typename T>
    void field(JsonKey key, const T &value)
    {
        writeKey(key);
        writeValue(value);
    }

    template<typename T>
    void field(JsonKey key, const std::optional<T> &value)
    {
        if (value && isCarried(*value))
            field(key, *value);
    }

private:
    explicit StrictJsonWriter(QByteArray &json) : m_json(json) {}

    static bool isCarried(double number) { return std::isfinite(number); }
    static bool isCarried(const QUrl &url) { return url.isValid() && !url.isRelative(); }
    template<typename T>
    static bool isCarried(const T &)
    {
        return true;
    }

    void writeKey(JsonKey key);
    void writeText(QStringView text);
    void writeInteger(qint64 integer);
    void writeNumber(double number);
    void writeBool(bool value) { m_json += value ? "true" : "false"; }
    void writeUrl(const QUrl &url) { writeText(url.toString(QUrl::FullyEncoded)); }

    template<typename T>
    void writeValue(const T &value);

    QByteArray &m_json;
    bool m_first = true;
};

template<typename T>
struct IsJsonWriterTextMap : std::false_type {
};
template<typename T>
struct IsJsonWriterTextMap<QMap<QString, T>> : std::true_type {
};

template<typename T>
struct IsJsonWriterList : std::false_type {
};
template<typename T>
struct IsJsonWriterList<QList<T>> : std::true_type {
};

template<typename T>
void StrictJsonWriter::writeValue(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        writeText(value);
    } else if constexpr (std::is_same_v<T, qint64>) {
        writeInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        writeNumber(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writeBool(value);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        writeUrl(value);
    } else if constexpr (IsJsonWriterList<T>::value) {
        m_json += '[';
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (i > 0)
                m_json += ',';
            writeValue(value[i]);
        }
        m_json += ']';
    } else if constexpr (IsJsonWriterTextMap<T>::value) {
        // Keys that come from data, not from a record's fields.
        m_json += '{';
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin())
                m_json += ',';
            writeText(it.key());
            m_json += ':';
            writeValue(it.value());
        }
        m_json += '}';
    } else if constexpr (requires(StrictJsonWriter &json) { value.writeJson(json); }) {
        m_json += '{';
        StrictJsonWriter object(m_json);
        value.writeJson(object);
        m_json += '}';
    } else {
        writeValue(JsonCodec<T>::write(value));
    }
}

} // namespace tunora

/*
 * Appends keys, strings and numbers as JSON text to the byte array the writer refers to, while the
 * templates in the header choose which of these to call and add the brackets.
 */
#include "StrictJsonWriter.h"

#include <charconv>

namespace tunora {

void StrictJsonWriter::writeKey(JsonKey key)
{
    // m_first belongs to one writer, and each nested record gets a writer of its own, so its
    // commas start afresh.
    if (!m_first)
        m_json += ',';
    m_first = false;
    m_json += '"';
    // Copied without escaping, so a key must not contain quotes, backslashes or control
    // characters.
    m_json.append(key.data(), key.size());
    m_json += "\":";
}

void StrictJsonWriter::writeText(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    m_json += '"';
    // Start of the bytes not copied yet; unescaped stretches, multi-byte UTF-8 included, are
    // appended in one piece.
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = quint8(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_json.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': m_json += "\\\""; break;
        case '\\': m_json += "\\\\"; break;
        case '\b': m_json += "\\b"; break;
        case '\f': m_json += "\\f"; break;
        case '\n': m_json += "\\n"; break;
        case '\r': m_json += "\\r"; break;
        case '\t': m_json += "\\t"; break;
        default:
            m_json += "\\u00";
            m_json += hex[c >> 4];
            m_json += hex[c & 0xf];
        }
    }
    m_json.append(utf8.constData() + run, utf8.size() - run);
    m_json += '"';
}

void StrictJsonWriter::writeInteger(qint64 integer)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, integer);
    m_json.append(digits, result.ptr - digits);
}

void StrictJsonWriter::writeNumber(double number)
{
    if (!std::isfinite(number)) {
        m_json += "null";
        return;
    }
    // Shortest text that reads back to the same double ("30", "0.1", "1e+300").
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    m_json.append(digits, result.ptr - digits);
}

} // namespace tunora

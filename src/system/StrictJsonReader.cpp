/*
 * Indexes the members of one object so that a record can look its fields up by name. The
 * constructor walks the key nodes, hashes those that could match a field and links them into
 * bucket chains. find() follows one chain to the node of the value, which value() wraps together
 * with its path. The index does not change after construction.
 */
#include "StrictJsonReader.h"

#include "SnakeCaseKeys.h"

#include <algorithm>
#include <cstring>

namespace tunora {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

StrictJsonReader::StrictJsonReader(const StrictJsonDocument &document, quint32 node, JsonKeyStyle style,
                                   StrictJsonValue::Path path)
    : m_document(&document), m_style(style), m_path(path)
{
    // The node must be an object: its size is taken as a number of members, and its first key as
    // the node right after it.
    const StrictJsonDocument::Node &object = document.node(node);
    m_members.reserve(object.size);
    quint32 key = node + 1;
    for (quint32 i = 0; i < object.size; ++i) {
        const StrictJsonDocument::Node &keyNode = document.node(key);
        const QByteArrayView bytes = document.bytes(keyNode);
        const bool escaped = keyNode.flags & StrictJsonDocument::Escaped;
        const bool ascii = !(keyNode.flags & StrictJsonDocument::NonAscii);
        // Without an underscore a key is a single piece and converts to itself, so its raw bytes
        // can be used without decoding.
        const bool converted = style == JsonKeyStyle::snakeCase && std::memchr(bytes.data(), '_', bytes.size());
        if (!escaped && ascii && !converted) {
            m_members.append(Member{JsonKey::hash(bytes.data(), bytes.size()), key, -1, 0});
        } else if (escaped || ascii) {
            // Field names are ASCII, so a key with other characters never matches one, not even
            // after case mapping ("artist_\u0131d" would upper-case its dotless i to "artistId").
            QString text = document.text(keyNode);
            if (style == JsonKeyStyle::snakeCase && isAscii(text))
                text = SnakeCaseKeys::toCamelCase(text);
            // Raw bytes and decoded text go through different overloads, which must agree on the
            // same ASCII name or find() would miss the member.
            const quint32 hash = JsonKey::hash(reinterpret_cast<const char16_t *>(text.constData()), text.size());
            m_members.append(Member{hash, key, qint32(m_decodedKeys.size()), 0});
            m_decodedKeys.push_back(std::move(text));
        }
        // Jumps over the value and all that is nested in it to the next key.
        key = document.node(key + 1).next;
    }

    // Doubling keeps the count a power of two, which the mask needs: 9 members get 16 buckets and
    // the mask 15.
    qsizetype bucketCount = 8;
    while (bucketCount < m_members.size())
        bucketCount *= 2;
    m_buckets.resize(bucketCount);
    std::fill(m_buckets.begin(), m_buckets.end(), 0u);
    const auto mask = quint32(bucketCount - 1);
    // Each chain runs from the latest member back, so the first match is the later of equal keys.
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        quint32 &bucket = m_buckets[m_members[i].hash & mask];
        m_members[i].next = bucket;
        bucket = quint32(i + 1);
    }
}

quint32 StrictJsonReader::find(JsonKey key) const
{
    const auto mask = quint32(m_buckets.size() - 1);
    for (quint32 number = m_buckets[key.hash() & mask]; number != 0; number = m_members[number - 1].next) {
        const Member &member = m_members[number - 1];
        // Different keys can share a hash, so the names decide.
        if (member.hash == key.hash() && keyEquals(member, key))
            return member.keyNode + 1;
    }
    return 0;
}

bool StrictJsonReader::keyEquals(const Member &member, JsonKey key) const
{
    if (member.decodedKey >= 0)
        return m_decodedKeys[std::size_t(member.decodedKey)] == key.name();
    return m_document->bytes(m_document->node(member.keyNode)) == QByteArrayView(key.data(), key.size());
}

std::optional<StrictJsonValue> StrictJsonReader::value(JsonKey key) const
{
    const quint32 node = find(key);
    if (node == 0)
        return std::nullopt;
    StrictJsonValue value = member(node, key);
    // Only the later of two equal keys is seen, so {"a":1,"a":null} gives none.
    if (value.isNull())
        return std::nullopt;
    return value;
}

void StrictJsonReader::fail(const QString &reason) const
{
    throw JsonReadError(path(), reason);
}

void StrictJsonReader::failMissing(JsonKey key) const
{
    throw JsonReadError(path() + u'.' + key.name(), QStringLiteral("missing required key"));
}

} // namespace tunora

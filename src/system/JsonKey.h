#pragma once

#include <QLatin1StringView>
#include <QtGlobal>

#include <cstddef>

namespace tunora {

// A record's JSON key, written as a literal where a field is read or written ("playCount"). It is
// checked to be ASCII and hashed at compile time, so a lookup does no hashing of its own; keys found
// in a document are hashed with the same function over their UTF-16 code units.
class JsonKey {
public:
    template<std::size_t N>
    consteval JsonKey(const char (&name)[N]) : m_name(name), m_size(N - 1), m_hash(hash(name, N - 1))
    {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                throw "a JSON key literal is printable ASCII without quotes or backslashes";
        }
    }

    QLatin1StringView name() const { return QLatin1StringView(m_name, qsizetype(m_size)); }
    const char *data() const { return m_name; }
    qsizetype size() const { return qsizetype(m_size); }
    quint32 hash() const { return m_hash; }

    // FNV-1a over code units; bytes of an ASCII key and the UTF-16 units of a decoded key agree.
    template<typename Unit>
    static constexpr quint32 hash(const Unit *units, std::size_t count)
    {
        quint32 h = 2166136261u;
        for (std::size_t i = 0; i < count; ++i) {
            h ^= quint32(static_cast<std::make_unsigned_t<Unit>>(units[i]));
            h *= 16777619u;
        }
        return h;
    }

private:
    const char *m_name;
    std::size_t m_size;
    quint32 m_hash;
};

// How the keys of a document are matched to field names: as written (persisted JSON), or after
// SnakeCaseKeys::toCamelCase (the wire rows of the data API and the workers).
enum class JsonKeyStyle { exact, snakeCase };

} // namespace tunora

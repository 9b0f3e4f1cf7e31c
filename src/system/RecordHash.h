#pragma once

#include <QHashFunctions>
#include <QList>

#include <bit>
#include <optional>

namespace tunora {

// Hashing of value records, consistent with field-by-field equality: hashFields(seed, a, b, ...)
// combines the fields in declaration order. An optional adds a presence marker before its value, a
// list its length before its elements, a number its bit pattern with -0 taken as 0 (NaN equals
// nothing, so its hash is free). Nested records and other types use their own qHash.
inline size_t combineHash(size_t seed, size_t hash)
{
    return seed ^ (hash + size_t(0x9e3779b97f4a7c15ull) + (seed << 6) + (seed >> 2));
}

inline size_t hashField(size_t seed, double number)
{
    using ::qHash;
    return combineHash(seed, qHash(std::bit_cast<quint64>(number == 0 ? 0.0 : number)));
}

template<typename T>
size_t hashField(size_t seed, const T &value);
template<typename T>
size_t hashField(size_t seed, const std::optional<T> &value);
template<typename T>
size_t hashField(size_t seed, const QList<T> &values);

template<typename T>
size_t hashField(size_t seed, const std::optional<T> &value)
{
    seed = combineHash(seed, value ? 1 : 0);
    return value ? hashField(seed, *value) : seed;
}

template<typename T>
size_t hashField(size_t seed, const QList<T> &values)
{
    seed = combineHash(seed, size_t(values.size()));
    for (const T &value : values)
        seed = hashField(seed, value);
    return seed;
}

template<typename T>
size_t hashField(size_t seed, const T &value)
{
    using ::qHash; // Qt's overloads, next to the records' own found through their namespace
    return combineHash(seed, qHash(value));
}

template<typename... Fields>
size_t hashFields(size_t seed, const Fields &...fields)
{
    ((seed = hashField(seed, fields)), ...);
    return seed;
}

} // namespace tunora

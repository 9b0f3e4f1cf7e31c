#pragma once

namespace tunora {

template<typename>
inline constexpr bool jsonCodecMissing = false;

// How a value type that is not a JSON object travels (an enumeration written as its text).
// Records read and write themselves through `static T fromJson(const StrictJsonReader &)` and
// `void writeJson(StrictJsonWriter &) const`; texts, integers (qint64), numbers (double), booleans,
// URLs and lists are built in. Any other type specialises this template:
//     template<> struct JsonCodec<T> {
//         static T read(const StrictJsonValue &value);  // fails through value.fail()
//         static QString write(const T &value);         // any built-in type
//     };
template<typename T>
struct JsonCodec {
    static_assert(jsonCodecMissing<T>, "no JSON form for this type: use qint64 for integers, double "
                                       "for numbers, or specialise JsonCodec");
};

} // namespace tunora

#pragma once

#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QUrl>

#include <optional>

namespace tunora {

// The cover addresses of the station records in their own JSON form. A record may hold a relative
// address ("/covers/a.png"), which the shared URL fields neither write nor read: written as its
// text, it reads back as an equal address.
inline std::optional<QUrl> readStationAddress(const StrictJsonReader &json, JsonKey key)
{
    const std::optional<StrictJsonValue> value = json.value(key);
    if (!value)
        return std::nullopt;
    const QString text = value->toText();
    if (std::optional<QUrl> absolute = StrictJsonValue::addressFromText(text))
        return absolute;
    const QUrl relative(text, QUrl::StrictMode);
    if (text.isEmpty() || !relative.isValid() || !relative.isRelative())
        value->fail(QStringLiteral("not a URL"));
    // Held in its written form: a "#" inside the fragment is kept raw when read but written as
    // "%23", and QUrl holds the two apart.
    return QUrl(relative.toString(QUrl::FullyEncoded), QUrl::StrictMode);
}

inline void writeStationAddress(StrictJsonWriter &json, JsonKey key, const std::optional<QUrl> &address)
{
    if (address && address->isValid() && !address->isEmpty())
        json.field(key, address->toString(QUrl::FullyEncoded));
}

} // namespace tunora

#include "Lyrics.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <algorithm>

namespace tunora {

Lyrics Lyrics::fromJson(const StrictJsonReader &json)
{
    return Lyrics{
        .plainText = json.required<QString>("plainText"),
        .lines = json.required<QList<LyricLine>>("lines"),
    };
}

void Lyrics::writeJson(StrictJsonWriter &json) const
{
    json.field("plainText", plainText);
    json.field("lines", lines);
}

bool operator==(const Lyrics &a, const Lyrics &b)
{
    return a.plainText == b.plainText && std::ranges::equal(a.lines, b.lines);
}

size_t qHash(const Lyrics &lyrics, size_t seed)
{
    return hashFields(seed, lyrics.plainText, lyrics.lines);
}

} // namespace tunora

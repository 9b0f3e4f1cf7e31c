#include "SocialLink.h"

#include "RecordHash.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

namespace tunora {

QString SocialLink::identity() const
{
    return label + u'-' + url;
}

SocialLink SocialLink::fromJson(const StrictJsonReader &json)
{
    return SocialLink{
        .label = json.required<QString>("label"),
        .url = json.required<QString>("url"),
    };
}

void SocialLink::writeJson(StrictJsonWriter &json) const
{
    json.field("label", label);
    json.field("url", url);
}

size_t qHash(const SocialLink &link, size_t seed)
{
    return hashFields(seed, link.label, link.url);
}

} // namespace tunora

/*
 * Copies an artist into a map in which all four keys are present, even without a picture.
 */
#include "ArtistCardValue.h"

namespace tunora {

QVariantMap artistCardValue(const Artist &artist)
{
    return {
        {QStringLiteral("id"), artist.id},
        {QStringLiteral("name"), artist.name},
        {QStringLiteral("slug"), artist.slug},
        {QStringLiteral("avatarURL"), artist.avatarURL ? artist.avatarURL->toString() : QString()},
    };
}

} // namespace tunora

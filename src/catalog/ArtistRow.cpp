#include "ArtistRow.h"

#include "StrictJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tunora {

namespace {

// Links come as the catalogue's editors left them; a malformed value loses the links, not the artist.
QList<SocialLink> readSocialLinks(const std::optional<StrictJsonValue> &value)
{
    if (!value)
        return {};
    const QJsonValue links = value->toJsonValue();
    QList<SocialLink> result;
    if (links.isArray()) {
        for (const QJsonValue element : links.toArray()) {
            const QJsonObject link = element.toObject();
            const QJsonValue label = link.value(QLatin1String("label"));
            const QJsonValue url = link.value(QLatin1String("url"));
            if (!element.isObject() || !label.isString() || !url.isString())
                return {};
            result.append(SocialLink{label.toString(), url.toString()});
        }
    } else if (links.isObject()) {
        const QJsonObject map = links.toObject();
        for (auto member = map.begin(); member != map.end(); ++member) {
            if (!member.value().isString())
                return {};
            result.append(SocialLink{member.key(), member.value().toString()});
        }
    }
    return result;
}

} // namespace

ArtistRow ArtistRow::fromJson(const StrictJsonReader &json)
{
    return ArtistRow{
        .id = json.required<QString>("id"),
        .name = json.required<QString>("name"),
        .slug = json.required<QString>("slug"),
        .bio = json.optional<QString>("bio"),
        .avatarUrl = json.optional<QString>("avatarUrl"),
        .genres = json.optional<QStringList>("genres"),
        .languages = json.optional<QStringList>("languages"),
        .socialLinks = readSocialLinks(json.value("socialLinks")),
    };
}

Artist ArtistRow::toArtist() &&
{
    return Artist{
        .id = std::move(id),
        .name = std::move(name),
        .slug = std::move(slug),
        .bio = std::move(bio),
        .avatarURL = avatarUrl ? StrictJsonValue::addressFromText(*avatarUrl) : std::nullopt,
        .genres = std::move(genres).value_or(QStringList()),
        .languages = std::move(languages).value_or(QStringList()),
        .socialLinks = std::move(socialLinks),
    };
}

} // namespace tunora

#include "BrandIcons.h"

#include <QHash>

namespace tunora {

namespace {

const QString iconServiceHost = QStringLiteral("cdn.simpleicons.org");

const QHash<QString, QString> &slugs()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("youtube"), QStringLiteral("youtube")},
        {QStringLiteral("instagram"), QStringLiteral("instagram")},
        {QStringLiteral("twitter"), QStringLiteral("x")},
        {QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("facebook"), QStringLiteral("facebook")},
        {QStringLiteral("spotify"), QStringLiteral("spotify")},
        {QStringLiteral("tiktok"), QStringLiteral("tiktok")},
        {QStringLiteral("apple music"), QStringLiteral("applemusic")},
        {QStringLiteral("applemusic"), QStringLiteral("applemusic")},
        {QStringLiteral("soundcloud"), QStringLiteral("soundcloud")},
        {QStringLiteral("snapchat"), QStringLiteral("snapchat")},
        {QStringLiteral("linkedin"), QStringLiteral("linkedin")},
        {QStringLiteral("whatsapp"), QStringLiteral("whatsapp")},
        {QStringLiteral("telegram"), QStringLiteral("telegram")},
        {QStringLiteral("pinterest"), QStringLiteral("pinterest")},
    };
    return table;
}

} // namespace

std::optional<QString> BrandIcons::iconSlug(const QString &label)
{
    // Whitespace and line breaks at both ends, as the labels come from the catalogue.
    const QString key = label.toLower().trimmed();
    const auto it = slugs().constFind(key);
    if (it == slugs().constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QUrl> BrandIcons::iconURL(const QString &label)
{
    const auto slug = iconSlug(label);
    if (!slug)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(iconServiceHost);
    // Encoded as a path segment, so that no text can change where the address points.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(*slug)) + QStringLiteral("/fff"),
                QUrl::StrictMode);
    return url;
}

} // namespace tunora

/*
 * Builds the app's service addresses and keys from a JSON dictionary. `live()` reads Info.json
 * next to the executable and passes it to `live(dictionary)`, which throws when the Supabase host
 * or key is unusable and leaves the other values unset when theirs are. `fallback` gives a
 * configuration that needs no file, and `fallbackLine` words the message that goes with it.
 */
#include "AppConfiguration.h"

#include "PublicSite.h"

#include "CatalogError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace tunora {

namespace {

std::optional<QUrl> hostAddress(const QJsonObject &dictionary, const QString &key)
{
    const QJsonValue value = dictionary.value(key);
    if (!value.isString())
        return std::nullopt;
    const QString host = value.toString();
    if (host.isEmpty() || host.contains(QLatin1String("://")))
        return std::nullopt;
    // The host is joined as written, untrimmed: a stray space makes the address invalid.
    const QUrl url(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

AppConfiguration AppConfiguration::live(const QJsonObject &dictionary)
{
    AppConfiguration configuration;

    const auto supabase = hostAddress(dictionary, QStringLiteral("SupabaseHost"));
    if (!supabase)
        throw CatalogError::invalidConfiguration();
    configuration.supabaseURL = *supabase;

    const QJsonValue key = dictionary.value(QStringLiteral("SupabasePublishableKey"));
    if (!key.isString() || key.toString().isEmpty())
        throw CatalogError::invalidConfiguration();
    configuration.supabaseKey = key.toString();

    // A missing or malformed host is not an error from here on: the address just stays unset.
    configuration.searchAPIURL = hostAddress(dictionary, QStringLiteral("SearchAPIHost"));
    configuration.recommendationsAPIURL = hostAddress(dictionary, QStringLiteral("RecommendationsAPIHost"));

    const QJsonValue clerk = dictionary.value(QStringLiteral("ClerkPublishableKey"));
    if (clerk.isString()) {
        // Unlike the Supabase key, which is kept as written, this key is trimmed, so one made of
        // blanks counts as missing.
        const QString trimmed = clerk.toString().trimmed();
        // "$(" is a build variable that was never expanded.
        if (!trimmed.isEmpty() && !trimmed.contains(QLatin1String("$(")))
            configuration.clerkPublishableKey = trimmed;
    }

    configuration.tunoraAPIURL = hostAddress(dictionary, QStringLiteral("TunoraAPIHost"));
    return configuration;
}

AppConfiguration AppConfiguration::live()
{
    return live(bundleInfoDictionary());
}

QJsonObject AppConfiguration::bundleInfoDictionary()
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.json")));
    // A file that cannot be read and one that is not a JSON object both give an empty dictionary,
    // which `live` then rejects for its missing Supabase host.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

AppConfiguration AppConfiguration::fallback()
{
    AppConfiguration configuration;
    // The .invalid domain is reserved and never resolves, so requests to it fail without reaching
    // a real server.
    configuration.supabaseURL = QUrl(QStringLiteral("https://placeholder.supabase.invalid"));
    configuration.supabaseKey = QStringLiteral("qzmtv");
    // The web API is served from the public site's own root.
    configuration.tunoraAPIURL = PublicSite::root();
    return configuration;
}

QString AppConfiguration::fallbackLine(const CatalogError &error)
{
    return QStringLiteral("[Tunora] AppConfiguration.live() failed: ") + error.caseName()
        + QStringLiteral(". Using fallback config. Create config/Tunora.local.json from "
                         "config/Tunora.example.json and build again.");
}

} // namespace tunora

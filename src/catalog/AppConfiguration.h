#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

class CatalogError;

// Service addresses and publishable keys, read once at start-up from the bundle's Info.json.
struct AppConfiguration {
    QUrl supabaseURL;
    QString supabaseKey;
    std::optional<QUrl> searchAPIURL;
    std::optional<QUrl> recommendationsAPIURL;
    std::optional<QUrl> tunoraAPIURL;
    std::optional<QString> clerkPublishableKey;

    // Reads the bundle's information dictionary; throws CatalogError::invalidConfiguration().
    static AppConfiguration live(const QJsonObject &infoDictionary);
    // The dictionary of the bundle this process runs from.
    static AppConfiguration live();
    // Info.json of the bundle folder that holds the executable; empty when missing or not an object.
    static QJsonObject bundleInfoDictionary();

    // The catalogue's public web site: share links start here, and the fallback's web API is it.
    static inline const QString publicWebsiteRoot = QStringLiteral("https://tunora.app");

    // Placeholder values that let start-up go on when live() fails.
    static AppConfiguration fallback();
    // The one line printed before the fallback is used.
    static QString fallbackLine(const CatalogError &error);

    friend bool operator==(const AppConfiguration &, const AppConfiguration &) = default;
};

} // namespace tunora

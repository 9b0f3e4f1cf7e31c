/*
 * Keeps each user's news preference and name in memory: load fills a new object through
 * setPreference, the path later changes also take, so both kinds of entry have one shape.
 */
#include "WebUserProfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace tunora::devserver {

WebUserProfiles WebUserProfiles::load(const QString &usersFile)
{
    WebUserProfiles profiles;
    QFile file(usersFile);
    // A file that cannot be opened gives empty profiles rather than an error; text that does not
    // parse becomes an empty array and ends the same way.
    if (!file.open(QIODevice::ReadOnly))
        return profiles;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject user = value.toObject();
        const QJsonObject preference = user.value("news_email_preference").toObject();
        if (!preference.isEmpty())
            profiles.setPreference(user.value("id").toString(), preference.value("subscribed").toBool(),
                                   preference.value("promptCompleted").toBool());
    }
    return profiles;
}

QJsonObject WebUserProfiles::preference(const QString &userId) const
{
    return m_preferences.value(userId, QJsonObject{{"subscribed", false}, {"promptCompleted", false}, {"syncStatus", "synced"}});
}

void WebUserProfiles::setPreference(const QString &userId, bool subscribed, bool promptCompleted)
{
    m_preferences.insert(userId, QJsonObject{{"subscribed", subscribed}, {"promptCompleted", promptCompleted}, {"syncStatus", "synced"}});
}

} // namespace tunora::devserver

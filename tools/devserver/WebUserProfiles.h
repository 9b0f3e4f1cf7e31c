#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace tunora::devserver {

// What the web API keeps of each user of the sign-in service: the name it was told and the news
// e-mail preference. Seeded from users.json ("news_email_preference"); changes last until the
// server stops.
class WebUserProfiles {
public:
    static WebUserProfiles load(const QString &usersFile);

    // {subscribed, promptCompleted, syncStatus, syncError?}; a user without a stored preference has
    // answered nothing yet.
    QJsonObject preference(const QString &userId) const;
    void setPreference(const QString &userId, bool subscribed, bool promptCompleted);
    QString name(const QString &userId) const { return m_names.value(userId); }
    void setName(const QString &userId, const QString &name) { m_names.insert(userId, name); }

private:
    QHash<QString, QJsonObject> m_preferences;
    QHash<QString, QString> m_names;
};

} // namespace tunora::devserver

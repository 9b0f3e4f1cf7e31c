#pragma once

#include "QueryString.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace tunora::devserver {

class ListeningHistory;

// The web API's per-user data in the server's database: profiles, news e-mail preferences, likes,
// saves, follows and playlists with their items, beside the listening history. Seeded from the
// "library" member of seed/users.json; every statement binds its values.
class UserLibrary {
public:
    // What the sign-in service knows of a user, for the profile row made on first use.
    struct Account {
        QString userId;
        QString email;
        std::optional<QString> avatarUrl;
    };

    // Creates the tables in `database`; the history is the play reports' one.
    UserLibrary(QSqlDatabase database, ListeningHistory &history);

    // Reads "slug" and "library" of each user in `usersFile`; throws std::runtime_error for a seed
    // that names a song or artist the catalogue lacks.
    void seed(const QString &usersFile);

    // Throw ApiError for what the route refuses.
    QJsonObject summary(const Account &account);
    QJsonObject followedArtists(const QString &userId) const;
    QJsonObject listeningHistory(const QString &userId, const QList<QueryItem> &query) const;
    void setName(const Account &account, const QByteArray &body);
    QJsonObject newsEmailPreference(const QString &userId) const;
    QJsonObject updateNewsEmailPreference(const QString &userId, const QByteArray &body);

    // Every row kept for the user, gone (the account was deleted).
    void removeUser(const QString &userId);
    // The user's seed slug ("demo-user"), for tests that find users by it.
    std::optional<QString> userIdForSlug(const QString &slug) const;

private:
    void ensureProfile(const Account &account);
    QJsonObject songJson(const QString &songId) const;

    QSqlDatabase m_database;
    ListeningHistory &m_history;
    QHash<QString, QString> m_slugs; // slug -> user id
};

} // namespace tunora::devserver

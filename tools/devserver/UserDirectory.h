#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tunora::devserver {

// The sign-in service's users: the seed's accounts and those signed up while the server runs.
// Passwords exist only as salted PBKDF2-SHA256 hashes.
class UserDirectory {
public:
    struct PasswordHash {
        QByteArray salt;
        int iterations = 0;
        QByteArray hash;
    };
    struct User {
        QString id;
        QString emailAddress;
        std::optional<QString> username;
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        // A path on the server ("/media/...") or an address.
        std::optional<QString> imageUrl;
        std::optional<PasswordHash> password;
    };

    // Throws std::runtime_error for a file that cannot be read.
    static UserDirectory load(const QString &usersFile);

    static PasswordHash hashPassword(const QString &password, int iterations = 20'000);
    static bool passwordMatches(const PasswordHash &stored, const QString &password);

    // By e-mail address (any case) or user name.
    User *find(const QString &identifier);
    User *byId(const QString &id);
    User *byEmail(const QString &emailAddress);
    bool usernameTaken(const QString &username) const;
    User &add(User user);
    void remove(const QString &id);

private:
    QList<User> m_users;
};

} // namespace tunora::devserver

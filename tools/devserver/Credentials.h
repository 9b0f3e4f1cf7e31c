#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tunora::devserver {

// What callers must show: the data API's publishable key and the signed-in user's bearer token.
// Both are read from files made at set-up; nothing secret is compiled in or logged.
class Credentials {
public:
    // Throws std::runtime_error when a file is missing or holds too short a secret.
    static Credentials load(const QString &publishableKeyFile, const QString &bearerTokenFile);

    bool isPublishableKey(const QByteArray &candidate) const;
    // The user a bearer token belongs to.
    std::optional<QString> userForToken(const QByteArray &token) const;

private:
    QByteArray m_publishableKey;
    QHash<QByteArray, QString> m_users; // token -> user id
};

} // namespace tunora::devserver

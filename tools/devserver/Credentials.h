#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tunora::devserver {

// What callers of the data API must show: its publishable key, read from a file made at set-up;
// nothing secret is compiled in or logged. Users' tokens are the sign-in service's (FrontendApi).
class Credentials {
public:
    // Throws std::runtime_error when the file is missing or holds too short a secret.
    static Credentials load(const QString &publishableKeyFile);

    bool isPublishableKey(const QByteArray &candidate) const;

private:
    QByteArray m_publishableKey;
};

} // namespace tunora::devserver

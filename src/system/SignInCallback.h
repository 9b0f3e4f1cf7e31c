#pragma once

#include <QString>
#include <QUrl>

namespace tunora {

// The address a web sign-in returns to: the application id as the scheme, "callback" as the host.
// Nothing else opened in the app is handed on.
class SignInCallback {
public:
    // The application id followed by "://callback".
    static QUrl redirectUrl(const QString &applicationId);
    // URL schemes and hosts ignore letter case; anything may follow the host.
    static bool matches(const QUrl &url, const QString &applicationId);
    // The callback addresses among a command line's arguments, in order.
    static QList<QUrl> inArguments(const QStringList &arguments, const QString &applicationId);
};

} // namespace tunora

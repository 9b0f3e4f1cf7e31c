/*
 * Builds the address a web sign-in returns to and picks such addresses out of a command line.
 */
#include "SignInCallback.h"

#include <QStringList>

namespace tunora {

QUrl SignInCallback::redirectUrl(const QString &applicationId)
{
    return QUrl(applicationId + QStringLiteral("://callback"));
}

bool SignInCallback::matches(const QUrl &url, const QString &applicationId)
{
    // An empty id is refused because it would equal the empty scheme of "//callback". A port or
    // user info also rules an address out, while a path or query does not.
    return url.isValid() && !applicationId.isEmpty()
        && url.scheme().compare(applicationId, Qt::CaseInsensitive) == 0
        && url.host() == QLatin1String("callback") && url.userInfo().isEmpty() && url.port() == -1;
}

QList<QUrl> SignInCallback::inArguments(const QStringList &arguments, const QString &applicationId)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (matches(url, applicationId))
            urls.append(url);
    }
    return urls;
}

} // namespace tunora

#include "PublicSite.h"

namespace tunora {

QUrl PublicSite::root()
{
    return QUrl(QStringLiteral("https://tunora.app"));
}

QUrl PublicSite::songPage(const QString &slug)
{
    if (slug.isEmpty() || slug == u"." || slug == u"..")
        return {};
    QUrl url = root();
    url.setPath(QStringLiteral("/songs/") + QString::fromLatin1(QUrl::toPercentEncoding(slug)), QUrl::StrictMode);
    return url;
}

} // namespace tunora

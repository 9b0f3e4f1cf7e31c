#include "PublicSite.h"

namespace tunora {

QUrl PublicSite::root()
{
    return QUrl(QStringLiteral("https://tunora.app"));
}

namespace {

QUrl pageUnder(const QString &folder, const QString &slug)
{
    if (slug.isEmpty() || slug == u"." || slug == u"..")
        return {};
    QUrl url = PublicSite::root();
    url.setPath(folder + QString::fromLatin1(QUrl::toPercentEncoding(slug)), QUrl::StrictMode);
    return url;
}

} // namespace

QUrl PublicSite::songPage(const QString &slug)
{
    return pageUnder(QStringLiteral("/songs/"), slug);
}

QUrl PublicSite::eventPage(const QString &slug)
{
    return pageUnder(QStringLiteral("/events/"), slug);
}

QUrl PublicSite::newsPage(const QString &slug)
{
    return pageUnder(QStringLiteral("/news/"), slug);
}

QUrl webLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    return url;
}

} // namespace tunora

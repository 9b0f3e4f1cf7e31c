#include "PublicSite.h"

#include "UrlPath.h"

namespace tunora {

QUrl PublicSite::root()
{
    return QUrl(QStringLiteral("https://tunora.app"));
}

namespace {

QUrl pageUnder(QStringView folder, const QString &slug)
{
    return appendingSegment(appendingPath(PublicSite::root(), folder), slug);
}

} // namespace

QUrl PublicSite::songPage(const QString &slug)
{
    return pageUnder(u"songs", slug);
}

QUrl PublicSite::eventPage(const QString &slug)
{
    return pageUnder(u"events", slug);
}

QUrl PublicSite::newsPage(const QString &slug)
{
    return pageUnder(u"news", slug);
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

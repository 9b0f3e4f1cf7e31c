/*
 * Extends a base URL's path by percent-encoded segments, working on the encoded path throughout so
 * that escapes already in the base survive.
 */
#include "UrlPath.h"

namespace tunora {

namespace {

QByteArray pathWithoutTrailingSlashes(const QUrl &base)
{
    QByteArray encoded = base.path(QUrl::FullyEncoded).toUtf8();
    // "/api/" becomes "/api" and "/" becomes empty, so joining with "/" never doubles the slash.
    while (encoded.endsWith('/'))
        encoded.chop(1);
    return encoded;
}

QUrl withPath(const QUrl &base, const QByteArray &encoded)
{
    QUrl url = base;
    // Tolerant mode takes "%2F" as an existing escape; decoded mode would encode its "%" again.
    url.setPath(QString::fromLatin1(encoded), QUrl::TolerantMode);
    return url;
}

} // namespace

QUrl appendingPath(const QUrl &base, QStringView path)
{
    QByteArray encoded = pathWithoutTrailingSlashes(base);
    for (const QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) {
        // Dots are unreserved, so percent-encoding leaves these segments as they are.
        if (segment == u"." || segment == u"..")
            return {};
        encoded += '/' + QUrl::toPercentEncoding(segment.toString());
    }
    return withPath(base, encoded);
}

QUrl appendingSegment(const QUrl &base, QStringView segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return {};
    return withPath(base, pathWithoutTrailingSlashes(base) + '/' + QUrl::toPercentEncoding(segment.toString()));
}

} // namespace tunora

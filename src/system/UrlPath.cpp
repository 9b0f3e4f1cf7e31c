#include "UrlPath.h"

namespace tunora {

QUrl appendingPath(const QUrl &base, QStringView path)
{
    QByteArray encoded = base.path(QUrl::FullyEncoded).toUtf8();
    while (encoded.endsWith('/'))
        encoded.chop(1);
    for (const QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) {
        // Dots are unreserved, so percent-encoding leaves these segments as they are.
        if (segment == u"." || segment == u"..")
            return {};
        encoded += '/' + QUrl::toPercentEncoding(segment.toString());
    }
    QUrl url = base;
    url.setPath(QString::fromLatin1(encoded), QUrl::TolerantMode);
    return url;
}

} // namespace tunora

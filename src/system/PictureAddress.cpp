/*
 * Checks scheme and host only, fetching nothing; QUrl lowercases the scheme, so HTTPS passes as
 * well.
 */
#include "PictureAddress.h"

namespace tunora {

bool isPictureAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString pictureAddressText(const std::optional<QUrl> &url)
{
    return url && isPictureAddress(*url) ? url->toString() : QString();
}

} // namespace tunora

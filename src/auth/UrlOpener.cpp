#include "UrlOpener.h"

#include <QDesktopServices>

namespace tunora {

bool DesktopUrlOpener::open(const QUrl &url)
{
    // Only web pages go to the desktop's handler: a file:, javascript: or custom scheme that slipped
    // past a page's own check would otherwise run whatever the desktop has registered for it.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace tunora

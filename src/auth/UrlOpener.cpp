#include "UrlOpener.h"

#include <QDesktopServices>

namespace tunora {

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tunora

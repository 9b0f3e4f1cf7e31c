#include "MprisRootAdaptor.h"

namespace tunora {

MprisRootAdaptor::MprisRootAdaptor(QObject *host)
    : QDBusAbstractAdaptor(host)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Tunora");
}

QString MprisRootAdaptor::desktopEntry() const
{
    // The application id, shared with the .desktop file and QGuiApplication::desktopFileName().
    return QStringLiteral("app.tunora.Tunora");
}

} // namespace tunora

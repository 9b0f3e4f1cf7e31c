#include "RendererChoice.h"

#include <QDir>
#include <QFileInfo>

namespace tunora {

namespace {

bool hasGraphicsDevice(const QString &devices)
{
    const QDir root(devices);
    // Mesa's and most vendors' drivers open a DRM node; NVIDIA's own driver may expose only its own.
    if (!QDir(root.filePath(QStringLiteral("dri"))).entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    return QFileInfo::exists(root.filePath(QStringLiteral("nvidiactl")));
}

} // namespace

bool prefersSoftwareRenderer(const QProcessEnvironment &environment, const QString &devices)
{
    if (!environment.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty()
        || !environment.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty())
        return false;
    const QString forced = environment.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    if (!forced.isEmpty() && forced != QLatin1String("0") && forced.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
        return true;
    return !hasGraphicsDevice(devices);
}

} // namespace tunora

#include "VideoWebEngine.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tunora {

VideoWebEngine::Availability VideoWebEngine::availability(const QStringList &importPaths)
{
    return availability(importPaths, geteuid() == 0);
}

VideoWebEngine::Availability VideoWebEngine::availability(const QStringList &importPaths, bool runningAsRoot)
{
    bool found = false;
    for (const QString &path : importPaths) {
        if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("QtWebEngine/qmldir")))) {
            found = true;
            break;
        }
    }
    if (!found)
        return Availability::ModuleMissing;
    if (runningAsRoot)
        return Availability::RunningAsRoot;
    return Availability::Available;
}

QString VideoWebEngine::reason(Availability availability)
{
    switch (availability) {
    case Availability::ModuleMissing:
        return QStringLiteral("Videos need the package qml6-module-qtwebengine.");
    case Availability::RunningAsRoot:
        return QStringLiteral("Videos do not play while Tunora runs as root.");
    case Availability::Available:
        break;
    }
    return {};
}

} // namespace tunora

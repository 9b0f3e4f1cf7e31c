#pragma once

#include <QString>
#include <QStringList>

namespace tunora {

// Whether the web engine that plays embedded videos can run in this process. It is an optional
// package, and as root Chromium refuses its sandbox and ends the whole process; the app never
// turns the sandbox off.
class VideoWebEngine {
public:
    enum class Availability { Available, ModuleMissing, RunningAsRoot };

    // Looks for the module's qmldir on the QML import path.
    static Availability availability(const QStringList &importPaths);
    static Availability availability(const QStringList &importPaths, bool runningAsRoot);
    // The one line shown under "Video unavailable"; empty when available.
    static QString reason(Availability availability);
};

} // namespace tunora

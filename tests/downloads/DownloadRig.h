#pragma once

#include "DownloadManager.h"
#include "ManualClock.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tunora::test {

// What a download manager stands on in a test: a folder of its own, its own user defaults, a
// flag the test sets, the manual clock and the real playability probe. The disk can be made to
// report little free space or to refuse writes.
struct DownloadRig {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    ManualNetworkReachability reachability{true};
    ManualClock clock;
    MpvPlayabilityProbe probe{clock};
    qint64 freeSpace = -1;
    // Writes fail once this many bytes are in the partial file; negative: never.
    qint64 failWritesAfter = -1;
    std::chrono::milliseconds transferTimeout = DownloadTransfer::defaultTimeout;

    QString root() const { return QDir(folder.path()).filePath(QStringLiteral("TunoraDownloads")); }
    QString file(const QString &relative) const { return QDir(root()).filePath(relative); }

    DownloadManager::Services services()
    {
        return DownloadManager::Services{
            defaults, reachability, probe, clock,
            [this](const QString &) { return freeSpace; },
            [this](QFile &file, const QByteArray &chunk) {
                if (failWritesAfter >= 0 && file.size() + chunk.size() > failWritesAfter)
                    return false;
                return DownloadManager::appendToFile(file, chunk);
            },
            transferTimeout};
    }

    std::unique_ptr<DownloadManager> makeManager()
    {
        return std::make_unique<DownloadManager>(std::nullopt, std::weak_ptr<AuthSession>{}, root(), services());
    }
};

} // namespace tunora::test

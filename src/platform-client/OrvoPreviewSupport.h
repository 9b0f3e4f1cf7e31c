#pragma once

#include <QString>

namespace tunora {

// Records that a view was shown, for screens that opt in: the latest record in
// "orvo-view-log.json" and one line per record appended to "orvo-runtime.log", both in the user's
// documents folder, and each line printed to standard output. Nothing fails outwards: a file that
// cannot be written is skipped, and without a documents folder no file is made at all.
struct OrvoPreviewSupport {
    // The files' paths, fixed on first use; empty when the user has no documents folder.
    static QString viewLogPath();
    static QString runtimeLogPath();

    static void recordViewAppearance(const QString &viewName);
    static void appendRuntimeLog(const QString &message);
};

} // namespace tunora

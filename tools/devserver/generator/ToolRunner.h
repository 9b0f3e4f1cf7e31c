#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tunora::devserver {

// Runs the command-line tools the generator relies on (espeak-ng, sox, lame), without a shell.
class ToolRunner {
public:
    // The tool's full path; throws std::runtime_error with the package to install when missing.
    static QString find(const QString &program, const QString &package);
    // Throws std::runtime_error with the tool's error output when it fails or takes too long.
    static void run(const QString &program, const QStringList &arguments, const QByteArray &input = {});
};

} // namespace tunora::devserver

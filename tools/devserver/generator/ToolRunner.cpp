/*
 * Finds a program on the PATH and runs it to its end, turning each way it can fail into an
 * exception that names the program. The call blocks its thread, and returning normally means the
 * program exited with code 0.
 */
#include "ToolRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace tunora::devserver {

namespace {

// Applies to the start and to the run separately, so one call can wait for up to twice this long.
constexpr int timeoutMs = 120'000;

} // namespace

QString ToolRunner::find(const QString &program, const QString &package)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 is not installed: install the Debian package %2 "
                                                "(bash tools/install-deps.sh)").arg(program, package).toStdString());
    return path;
}

void ToolRunner::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    const QString name = QFileInfo(program).fileName();
    if (!process.waitForStarted(timeoutMs))
        throw std::runtime_error(QStringLiteral("Cannot start %1").arg(name).toStdString());
    if (!input.isEmpty())
        process.write(input);
    // Signals the end of input; a program that reads its standard input to the end would otherwise
    // wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Lets the killed process end before its QProcess is destroyed.
        process.waitForFinished();
        throw std::runtime_error(QStringLiteral("%1 took too long").arg(name).toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error(QStringLiteral("%1 %2 failed: %3")
                                     .arg(name, arguments.join(QLatin1Char(' ')),
                                          QString::fromLocal8Bit(process.readAllStandardError()).trimmed())
                                     .toStdString());
    }
}

} // namespace tunora::devserver

#include "DevServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tunora::test {

namespace {

QByteArray readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

DevServerProcess::DevServerProcess() : m_data(qEnvironmentVariable("TUNORA_DEVSERVER_DATA")) {}

DevServerProcess::~DevServerProcess()
{
    if (isRunning())
        stop();
}

bool DevServerProcess::start()
{
    const QString binary = qEnvironmentVariable("TUNORA_DEVSERVER");
    if (binary.isEmpty() || m_data.isEmpty()) {
        m_error = QStringLiteral("TUNORA_DEVSERVER and TUNORA_DEVSERVER_DATA must be set (tunora_use_devserver)");
        return false;
    }
    // Sanitizer reports and warnings go to the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(binary, {QStringLiteral("--data"), m_data, QStringLiteral("--port"), QStringLiteral("0")});
    static const QRegularExpression listening(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    const QDeadlineTimer deadline(30'000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning && !m_process.waitForStarted(0))
            break;
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_origin = QUrl(match.captured(1));
            return true;
        }
    }
    m_error = QStringLiteral("The devserver did not start: ") + QString::fromUtf8(output) + m_process.errorString();
    m_process.kill();
    m_process.waitForFinished();
    return false;
}

int DevServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(30'000)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString DevServerProcess::certificateAuthorityPath() const
{
    return QDir(m_data).filePath(QStringLiteral("tls/ca.pem"));
}

QByteArray DevServerProcess::publishableKey() const
{
    return readTrimmed(QDir(m_data).filePath(QStringLiteral("publishable-key")));
}

QByteArray DevServerProcess::bearerToken() const
{
    return readTrimmed(QDir(m_data).filePath(QStringLiteral("bearer-token")));
}

} // namespace tunora::test

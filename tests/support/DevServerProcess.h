#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace tunora::test {

// The devserver (tools/devserver) run as a child process on a free port of 127.0.0.1, over the
// generated demo catalogue. The test's CMake registration (tunora_use_devserver) names the binary
// and the data folder in TUNORA_DEVSERVER and TUNORA_DEVSERVER_DATA.
class DevServerProcess {
public:
    DevServerProcess();
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    // Starts the server and waits until it listens; false with errorString() otherwise.
    bool start();
    // SIGTERM, then the exit code: 0 when it shut down cleanly (sanitizers fail it otherwise).
    int stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString errorString() const { return m_error; }

    QUrl origin() const { return m_origin; }
    // "127.0.0.1:<port>", as the bundle's Info.json names a host.
    QString host() const { return m_origin.authority(); }
    QString dataDirectory() const { return m_data; }
    QString certificateAuthorityPath() const;
    QByteArray publishableKey() const;
    QByteArray bearerToken() const;

private:
    QProcess m_process;
    QString m_data;
    QUrl m_origin;
    QString m_error;
};

} // namespace tunora::test
